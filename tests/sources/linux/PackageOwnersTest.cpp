// SPDX-License-Identifier: GPL-2.0-or-later
// The owners of files from package databases: a made-up dpkg database under tests/data,
// and dpkg and rpm databases made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sources/linux/packages/DpkgIndex.h"
#include "sources/linux/packages/PackageOwners.h"
#include "sources/linux/packages/UsrMerge.h"
#include "tests/sources/linux/PackageFixtures.h"

namespace sys {
namespace {

namespace fs = std::filesystem;
using namespace package_fixtures;

const fs::path kRoot = kDpkgRoot;

// "company / description", or "-" for no owner.
std::string Describe(const std::optional<PackageTexts>& texts)
{
    return texts ? texts->company + " / " + texts->description : "-";
}

TEST(UsrMerge, AliasesAreTheTopLevelLinksIntoUsr)
{
    std::vector<CUsrMerge::Alias> aliases = CUsrMerge::Read(kRoot.string()).Aliases();
    std::sort(aliases.begin(), aliases.end());
    // opt leads elsewhere; var is a directory.
    EXPECT_EQ(aliases, (std::vector<CUsrMerge::Alias>{{"bin", "usr/bin"}, {"lib", "usr/lib"}, {"lib64", "usr/lib64"}}));
    EXPECT_TRUE(CUsrMerge::Read((kRoot / "missing").string()).Aliases().empty());
}

TEST(UsrMerge, NamesAreRewrittenAtTheFirstDirectoryOnly)
{
    const CUsrMerge merge({{"lib", "usr/lib"}, {"bin", "usr/bin"}});
    const std::pair<const char*, const char*> canonical[] = {
        {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"},
        {"/bin", "/usr/bin"},
        {"/lib64/ld.so", "/lib64/ld.so"},  // another directory that merely starts alike
        {"/libexec/x", "/libexec/x"},
        {"/usr/lib/x", "/usr/lib/x"},
        {"lib/relative", "lib/relative"},
        {"/", "/"},
    };
    for (const auto& [path, expected] : canonical) {
        EXPECT_EQ(merge.Canonical(path), expected) << path;
    }
    EXPECT_EQ(merge.Names("/lib/x.so"), (std::vector<std::string>{"/usr/lib/x.so", "/lib/x.so"}));
    EXPECT_EQ(merge.Names("/usr/libexec/x"), (std::vector<std::string>{"/usr/libexec/x"}));
    EXPECT_EQ(merge.Names("/usr/bin"), (std::vector<std::string>{"/usr/bin", "/bin"}));
}

class DpkgFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_index.Load((kRoot / "var/lib/dpkg").string(), CUsrMerge::Read(kRoot.string())));
    }
    CDpkgIndex m_index;
};

// The owners of the made-up database's files, asked of an index read from it.
void ExpectOwnersOfTheMadeUpDatabase(const CDpkgIndex& index)
{
    const std::pair<const char*, const char*> cases[] = {
        // Listed under /lib, asked for under /usr/lib as the kernel names it, and back.
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", "GNU Libc Maintainers / GNU C Library: Shared libraries"},
        {"/lib/x86_64-linux-gnu/libc.so.6", "GNU Libc Maintainers / GNU C Library: Shared libraries"},
        {"/usr/lib64/ld-linux-x86-64.so.2", "GNU Libc Maintainers / GNU C Library: Shared libraries"},
        {"/usr/bin/ls", "Michael Stone / GNU core utilities"},
        {"/bin/sort", "Michael Stone / GNU core utilities"},
        {"/usr/libexec/coreutils/libstdbuf.so", "Michael Stone / GNU core utilities"},
        // sbin is no link in this root: its two names are two files.
        {"/sbin/killall5", "Debian sysvinit maintainers / System-V-like utilities"},
        {"/usr/sbin/killall5", "-"},
        // Diverted by perf-wrapper: its own file stays, linux-perf's moved aside.
        {"/usr/bin/perf", "Jane Doe / Chooses the perf matching the running kernel"},
        {"/usr/bin/perf.distrib", "Debian Kernel Team / Performance analysis tools for Linux"},
        // A local diversion, recorded under the old name: the file left is nobody's.
        {"/usr/bin/vi", "-"},
        {"/usr/bin/vi.local", "Debian Vim Maintainers / Vi IMproved - enhanced vi editor - compact version"},
        // Removed packages own nothing, though their lists remain.
        {"/usr/bin/old-tool", "-"},
        {"/usr/bin/never-there", "-"},
        {"/opt/kaspersky/kesl/bin/kesl-service", "Kaspersky Lab / Kaspersky Endpoint Security for Linux"},
        {"/srv/opt/kaspersky/kesl/bin/kesl-service", "-"},
        {"/usr/local/bin/mine", "-"},
        {"relative/usr/bin/ls", "-"},
        {"", "-"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(Describe(index.Owner(path)), expected) << path;
    }
}

TEST_F(DpkgFixture, OwnersFollowTheUsrMergeAndTheDiversions)
{
    ExpectOwnersOfTheMadeUpDatabase(m_index);
}

// The index kept between runs: the made-up database copied where the tests may change
// it, and a cache file beside it.
class DpkgCache : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        fs::copy(kRoot / "var/lib/dpkg", m_admin, fs::copy_options::recursive);
    }

    // Loads the index as a run would; whether it came from the cache directory.
    bool LoadFromCache(CDpkgIndex& index)
    {
        EXPECT_TRUE(index.Load(m_admin.string(), CUsrMerge::Read(kRoot.string()), m_cacheDirectory.string()));
        return index.FromCache();
    }

    CScratch m_scratch{"kestrove-dpkg-cache"};
    fs::path m_admin = m_scratch.Path() / "dpkg";
    fs::path m_cacheDirectory = m_scratch.Path() / "cache" / "kestrove";  // as $XDG_CACHE_HOME/kestrove
    fs::path m_cache = m_cacheDirectory / "dpkg-owners";
};

TEST_F(DpkgCache, TheSecondRunTakesTheSavedIndexWithTheSameOwners)
{
    CDpkgIndex first;
    EXPECT_FALSE(LoadFromCache(first));
    ASSERT_TRUE(fs::exists(m_cache));
    // The user's alone: the file and the directories made for it.
    EXPECT_EQ(fs::status(m_cache).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(m_cache.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    CDpkgIndex second;
    EXPECT_TRUE(LoadFromCache(second));
    EXPECT_EQ(second.PathCount(), first.PathCount());
    ExpectOwnersOfTheMadeUpDatabase(second);
}

TEST_F(DpkgCache, AChangedDatabaseIsReadAfresh)
{
    CDpkgIndex index;
    LoadFromCache(index);
    ASSERT_TRUE(LoadFromCache(index));
    // dpkg replaces the status file whole: a new maintainer for coreutils.
    std::string status = ReadText(m_admin / "status");
    const std::size_t at = status.find("Michael Stone");
    ASSERT_NE(at, std::string::npos);
    status.replace(at, 13, "Other Person");
    WriteText(m_admin / "status.new", status);
    fs::rename(m_admin / "status.new", m_admin / "status");
    EXPECT_FALSE(LoadFromCache(index));
    EXPECT_EQ(Describe(index.Owner("/usr/bin/ls")), "Other Person / GNU core utilities");
    EXPECT_TRUE(LoadFromCache(index));
    EXPECT_EQ(Describe(index.Owner("/usr/bin/ls")), "Other Person / GNU core utilities");

    // A list renamed into place, as dpkg installs one, changes the info directory.
    WriteText(m_admin / "info" / "coreutils.list-new", "/.\n/usr\n/usr/bin\n/usr/bin/only-this\n");
    fs::rename(m_admin / "info" / "coreutils.list-new", m_admin / "info" / "coreutils.list");
    EXPECT_FALSE(LoadFromCache(index));
    EXPECT_EQ(Describe(index.Owner("/usr/bin/ls")), "-");
    EXPECT_EQ(Describe(index.Owner("/usr/bin/only-this")), "Other Person / GNU core utilities");

    // A diversion added.
    WriteText(m_admin / "diversions", ReadText(m_admin / "diversions") + "/usr/bin/only-this\n/usr/bin/only-this.orig\n:\n");
    EXPECT_FALSE(LoadFromCache(index));
    EXPECT_EQ(Describe(index.Owner("/usr/bin/only-this")), "-");
}

TEST_F(DpkgCache, ADamagedOrForeignCacheFileIsReadPastAndReplaced)
{
    CDpkgIndex index;
    LoadFromCache(index);
    const std::string saved = ReadText(m_cache);
    ASSERT_GT(saved.size(), 64u);
    std::string flipped = saved;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    const std::pair<const char*, std::string> damages[] = {
        {"empty", ""},
        {"cut short", saved.substr(0, saved.size() / 3)},
        {"one byte changed", flipped},
        {"one byte more", saved + "x"},
        {"not an index", std::string(4096, 'k')},
    };
    for (const auto& [what, bytes] : damages) {
        WriteText(m_cache, bytes);
        fs::permissions(m_cache, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(LoadFromCache(index)) << what;
        ExpectOwnersOfTheMadeUpDatabase(index);
        EXPECT_EQ(ReadText(m_cache), saved) << what << ": not saved anew";
    }

    // A file that others may write, or a link, is not taken even when whole.
    fs::permissions(m_cache, fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(LoadFromCache(index));
    const fs::path elsewhere = m_scratch.Path() / "elsewhere";
    fs::rename(m_cache, elsewhere);
    fs::create_symlink(elsewhere, m_cache);
    fs::permissions(elsewhere, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(LoadFromCache(index));
    ExpectOwnersOfTheMadeUpDatabase(index);
    EXPECT_TRUE(LoadFromCache(index));  // the link was replaced by a file of its own
    EXPECT_FALSE(fs::is_symlink(m_cache));
}

TEST_F(DpkgCache, AnIndexSavedForAnotherDatabaseIsNotTaken)
{
    CDpkgIndex index;
    LoadFromCache(index);
    ASSERT_TRUE(LoadFromCache(index));
    const fs::path other = m_scratch.Path() / "other";
    fs::copy(m_admin, other, fs::copy_options::recursive);
    EXPECT_FALSE(index.Load(other.string(), CUsrMerge::Read(kRoot.string()), m_cacheDirectory.string()) &&
                 index.FromCache());
    // Another /usr merge names other files.
    EXPECT_FALSE(index.Load(m_admin.string(), CUsrMerge(), m_cacheDirectory.string()) && index.FromCache());
}

// The cache directory's path comes from the environment: nothing is read or written
// through a directory that others may write or that a link leads to.
TEST_F(DpkgCache, NothingIsKeptInADirectoryThatIsNotTheUsersAlone)
{
    CDpkgIndex index;
    LoadFromCache(index);
    ASSERT_TRUE(LoadFromCache(index));

    fs::permissions(m_cacheDirectory, fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(LoadFromCache(index));
    ExpectOwnersOfTheMadeUpDatabase(index);
    fs::permissions(m_cacheDirectory, fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(m_cacheDirectory.parent_path(), fs::perms::group_write, fs::perm_options::add);
    EXPECT_FALSE(LoadFromCache(index));
    fs::permissions(m_cacheDirectory.parent_path(), fs::perms::group_write, fs::perm_options::remove);
    EXPECT_TRUE(LoadFromCache(index));

    // The program's directory a link elsewhere: neither read nor written through.
    const fs::path elsewhere = m_scratch.Path() / "elsewhere";
    fs::rename(m_cacheDirectory, elsewhere);
    fs::create_directory_symlink(elsewhere, m_cacheDirectory);
    fs::remove(elsewhere / "dpkg-owners");
    EXPECT_FALSE(LoadFromCache(index));
    EXPECT_FALSE(fs::exists(elsewhere / "dpkg-owners"));
    ExpectOwnersOfTheMadeUpDatabase(index);
}

// Root run with another user's HOME (sudo keeping it) must not write into that home.
TEST_F(DpkgCache, RootWritesNothingIntoAnotherUsersDirectory)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a directory to another user";
    }
    const fs::path home = m_scratch.Path() / "home-of-nobody";
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    CDpkgIndex index;
    // $HOME/.cache/kestrove: .cache is not made in nobody's home, nor is anything else.
    EXPECT_TRUE(index.Load(m_admin.string(), CUsrMerge::Read(kRoot.string()), (home / ".cache" / "kestrove").string()));
    EXPECT_FALSE(fs::exists(home / ".cache"));
    // Nor in a cache directory of nobody's that is there already, or through a link of
    // nobody's leading to root's own directory.
    fs::create_directories(home / ".cache" / "kestrove");
    ASSERT_EQ(::chown((home / ".cache").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((home / ".cache" / "kestrove").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(index.Load(m_admin.string(), CUsrMerge::Read(kRoot.string()), (home / ".cache" / "kestrove").string()));
    EXPECT_FALSE(fs::exists(home / ".cache" / "kestrove" / "dpkg-owners"));
    const fs::path link = home / "cache-link";
    fs::create_directories(m_cacheDirectory.parent_path());
    fs::permissions(m_cacheDirectory.parent_path(), fs::perms::owner_all);
    fs::create_directory_symlink(m_cacheDirectory.parent_path(), link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(index.Load(m_admin.string(), CUsrMerge::Read(kRoot.string()), (link / "kestrove").string()));
    EXPECT_FALSE(fs::exists(m_cacheDirectory));
    ExpectOwnersOfTheMadeUpDatabase(index);
}

TEST(DpkgIndex, ADirectoryWithoutAStatusFileIsNoDatabase)
{
    CDpkgIndex index;
    EXPECT_FALSE(index.Load((kRoot / "var/lib/dpkg/info").string(), CUsrMerge()));
    EXPECT_FALSE(index.Load((kRoot / "missing").string(), CUsrMerge()));
    EXPECT_EQ(index.PathCount(), 0u);
    EXPECT_EQ(Describe(index.Owner("/usr/bin/ls")), "-");
}

TEST(DpkgIndex, ListsLongerThanTheReadBufferAreReadWhole)
{
    // The lists are read in pieces: lines cut at a piece's end, a line longer than a
    // piece and a last line without a line feed all count whole. Each package here
    // lists far more than a piece; the other package's paths never cross over.
    CScratch scratch("kestrove-long-lists");
    const fs::path admin = scratch.Path() / "dpkg";
    WriteText(admin / "status",
              "Package: big\nStatus: install ok installed\nMaintainer: Big Team <big@example.org>\n"
              "Description: many files\n\n"
              "Package: next\nStatus: install ok installed\nMaintainer: Next One\nDescription: after it\n");
    std::string big = "/.\n/usr\n/usr/share\n";
    std::vector<std::string> bigPaths;
    for (int i = 0; i < 20000; ++i) {
        bigPaths.push_back("/usr/share/big/" + std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i));
        big += bigPaths.back() + "\n";
    }
    const std::string longLine = "/usr/share/big/" + std::string(200000, 'y');
    big += longLine + "\n/usr/share/big/last";
    WriteText(admin / "info" / "big.list", big);
    std::string next = "/.\n";
    for (int i = 0; i < 5000; ++i) {
        next += "/usr/lib/next/" + std::to_string(i) + ".so\n";
    }
    WriteText(admin / "info" / "next.list", next);

    CDpkgIndex index;
    ASSERT_TRUE(index.Load(admin.string(), CUsrMerge()));
    EXPECT_EQ(index.PathCount(), 3u + 20000u + 2u + 1u + 5000u);
    for (std::size_t i = 0; i < bigPaths.size(); i += 7) {
        ASSERT_EQ(Describe(index.Owner(bigPaths[i])), "Big Team / many files") << bigPaths[i];
    }
    EXPECT_EQ(Describe(index.Owner(longLine)), "Big Team / many files");
    EXPECT_EQ(Describe(index.Owner("/usr/share/big/last")), "Big Team / many files");
    EXPECT_EQ(Describe(index.Owner("/usr/share/big/las")), "-");
    EXPECT_EQ(Describe(index.Owner("/usr/lib/next/0.so")), "Next One / after it");
    EXPECT_EQ(Describe(index.Owner("/usr/lib/next/4999.so")), "Next One / after it");
}

TEST(PackageOwners, DatabasesAreReadAtTheFirstQuestionOnly)
{
    PackageSources sources;
    sources.root = kRoot.string();
    sources.rpm = false;
    CPackageOwners owners(sources);
    EXPECT_FALSE(owners.Loaded());
    EXPECT_EQ(Describe(owners.Owner("/usr/bin/ls")), "Michael Stone / GNU core utilities");
    EXPECT_TRUE(owners.Loaded());

    CPackageOwners none(PackageSources::None());
    EXPECT_EQ(Describe(none.Owner("/usr/bin/ls")), "-");
}

// The private rpm database of PackageFixtures.h, made once for the suite.
class RpmDatabase : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_scratch = new CScratch("rpm-database");
        s_failure = s_scratch->Path().empty() ? "no scratch directory" : MakeRpmDatabase(s_scratch->Path());
    }

    static void TearDownTestSuite()
    {
        delete s_scratch;
        s_scratch = nullptr;
    }

    void SetUp() override { ASSERT_EQ(s_failure, "") << "the rpm database could not be made"; }

    static fs::path Base() { return s_scratch->Path(); }

    static CScratch* s_scratch;
    static std::string s_failure;
};

std::string RpmDatabase::s_failure;
CScratch* RpmDatabase::s_scratch = nullptr;

TEST_F(RpmDatabase, VendorOrPackagerAndSummaryOfTheOwningPackage)
{
    PackageSources sources;
    sources.root = (Base() / "root").string();
    sources.dpkg = false;
    sources.rpmDatabase = "/db";
    CPackageOwners owners(sources);
    const std::string files = (Base() / "files").string();
    EXPECT_EQ(Describe(owners.Owner(files + "/scanner")), "Kaspersky Lab / On-access scanner");
    EXPECT_EQ(Describe(owners.Owner(files + "/packed")), "Jane Packager / Packed without a vendor");
    EXPECT_EQ(Describe(owners.Owner(files + "/other")), "-");
    EXPECT_EQ(Describe(owners.Owner(files)), "-");
}

TEST_F(RpmDatabase, NoDatabaseWhereNoneWasMade)
{
    PackageSources sources;
    sources.root = (Base() / "root").string();
    sources.dpkg = false;
    sources.rpmDatabase = "/nowhere";
    CPackageOwners owners(sources);
    EXPECT_EQ(Describe(owners.Owner((Base() / "files" / "scanner").string())), "-");
}

}  // namespace
}  // namespace sys
