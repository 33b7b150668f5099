// SPDX-License-Identifier: GPL-2.0-or-later
// The owners of files from package databases: a made-up dpkg database under tests/data,
// dpkg and rpm databases made here, and the version calls that answer from them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/FileVersionInfo.h"
#include "text/Utf8.h"
#include "platform/linux/DpkgIndex.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PackageOwners.h"
#include "platform/linux/UsrMerge.h"

// Tests how files are mapped to the packages that own them: the /usr merge aliases read from a
// root's top-level links, a dpkg index loaded from the made-up database and from databases written
// here, the index's saved cache and the rules for taking or writing it, an rpm database built at
// suite set-up, and the version calls that fall back to a package's texts when a file has no
// version resource. Scratch directories live under the build folder, and RunProgram passes environ
// to spawned programs so that rpmbuild and rpm are found through PATH. Owners are compared as
// strings made by Describe.
extern char** environ;

namespace sys {
namespace {

namespace fs = std::filesystem;

// The test data holds a whole root: the dpkg database under var/lib/dpkg, and top-level entries
// that are read as the /usr merge.
const fs::path kRoot = fs::path(KESTROVE_TEST_DATA) / "dpkg" / "root";
const fs::path kPe = fs::path(KESTROVE_TEST_DATA) / "pe";

// A scratch directory below the current one (the build folder under ctest), removed
// with everything in it.
class CScratch {
public:
    // If mkdtemp fails, m_path stays empty, and the fixtures check Path().empty() before using it.
    explicit CScratch(const char* prefix)
    {
        std::string pattern = (fs::current_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    // Removal happens only when the directory was made.
    ~CScratch()
    {
        std::error_code ignored;
        if (!m_path.empty()) {
            fs::remove_all(m_path, ignored);
        }
    }
    // Copies are refused because two owners would both remove one directory.
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Parent directories are made first; the temporary stream writes and closes at the end of the
// statement.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs a program with its output in log; its exit status, or -1.
int RunProgram(const std::vector<std::string>& argv, const fs::path& log)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is opened for appending, so repeated runs add to one file, and stderr is duplicated
    // onto the same descriptor, so the log holds both streams.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp searches PATH; a missing program gives a nonzero error and -1.
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // waitpid is called only after a successful spawn, because || stops at the first true test; a
    // child killed by a signal also gives -1.
    if (error != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "company / description", or "-" for no owner.
std::string Describe(const std::optional<PackageTexts>& texts)
{
    return texts ? texts->company + " / " + texts->description : "-";
}

TEST(UsrMerge, AliasesAreTheTopLevelLinksIntoUsr)
{
    // The order Read returns is not relied on, so the list is sorted before comparing.
    std::vector<CUsrMerge::Alias> aliases = CUsrMerge::Read(kRoot.string()).Aliases();
    std::sort(aliases.begin(), aliases.end());
    // opt leads elsewhere; var is a directory.
    EXPECT_EQ(aliases, (std::vector<CUsrMerge::Alias>{{"bin", "usr/bin"}, {"lib", "usr/lib"}, {"lib64", "usr/lib64"}}));
    // A root that does not exist gives no aliases rather than a failure.
    EXPECT_TRUE(CUsrMerge::Read((kRoot / "missing").string()).Aliases().empty());
}

TEST(UsrMerge, NamesAreRewrittenAtTheFirstDirectoryOnly)
{
    // Only lib and bin are aliases here: "/lib64/ld.so" keeps its name because its first directory
    // is not exactly "lib", and relative names are never rewritten.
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
    // Names gives the canonical name first, then the alias form: "/usr/bin" yields "/bin" as well,
    // while "/usr/libexec" has no other name.
    EXPECT_EQ(merge.Names("/lib/x.so"), (std::vector<std::string>{"/usr/lib/x.so", "/lib/x.so"}));
    EXPECT_EQ(merge.Names("/usr/libexec/x"), (std::vector<std::string>{"/usr/libexec/x"}));
    EXPECT_EQ(merge.Names("/usr/bin"), (std::vector<std::string>{"/usr/bin", "/bin"}));
}

class DpkgFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The aliases come from the same root, so names listed under /lib are answered under
        // /usr/lib too.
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
    // The database is copied so the tests can rewrite status, info and diversions without touching
    // the test data.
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

    // m_scratch is declared first, and members are initialised in declaration order, so the paths
    // below are built from an existing scratch path.
    CScratch m_scratch{"kestrove-dpkg-cache"};
    fs::path m_admin = m_scratch.Path() / "dpkg";
    fs::path m_cacheDirectory = m_scratch.Path() / "cache" / "kestrove";  // as $XDG_CACHE_HOME/kestrove
    fs::path m_cache = m_cacheDirectory / "dpkg-owners";
};

TEST_F(DpkgCache, TheSecondRunTakesTheSavedIndexWithTheSameOwners)
{
    CDpkgIndex first;
    // The first run has no cache, so it parses the database and writes the file.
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
    // The first load writes the cache, and the second must take it.
    LoadFromCache(index);
    ASSERT_TRUE(LoadFromCache(index));
    // dpkg replaces the status file whole: a new maintainer for coreutils.
    std::string status = ReadText(m_admin / "status");
    const std::size_t at = status.find("Michael Stone");
    ASSERT_NE(at, std::string::npos);
    // 13 is the length of the name found at at, which is overwritten with the new one.
    status.replace(at, 13, "Other Person");
    WriteText(m_admin / "status.new", status);
    // The rename puts a new file in place of status, and the next load must notice this and parse
    // again.
    fs::rename(m_admin / "status.new", m_admin / "status");
    EXPECT_FALSE(LoadFromCache(index));
    EXPECT_EQ(Describe(index.Owner("/usr/bin/ls")), "Other Person / GNU core utilities");
    // The fresh parse has saved a new cache, which the next load takes, and it holds the new
    // maintainer.
    EXPECT_TRUE(LoadFromCache(index));
    EXPECT_EQ(Describe(index.Owner("/usr/bin/ls")), "Other Person / GNU core utilities");

    // A list renamed into place, as dpkg installs one, changes the info directory.
    WriteText(m_admin / "info" / "coreutils.list-new", "/.\n/usr\n/usr/bin\n/usr/bin/only-this\n");
    // After this rename, /usr/bin/ls is no longer in coreutils' list and only-this is.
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
    // XOR with 0x20 flips one bit of the middle byte, so the length stays the same and only the
    // content differs.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    const std::pair<const char*, std::string> damages[] = {
        {"empty", ""},
        {"cut short", saved.substr(0, saved.size() / 3)},
        {"one byte changed", flipped},
        {"one byte more", saved + "x"},
        {"not an index", std::string(4096, 'k')},
    };
    // Each damaged file must be refused, the answers must still be right, and the cache must be
    // rewritten byte for byte as saved, so the same database always saves the same bytes.
    for (const auto& [what, bytes] : damages) {
        WriteText(m_cache, bytes);
        // The rewritten file's permission bits are reset to 0600, so only its content can cause a
        // refusal.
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
    // The link leads to a correct cache with private permissions and is refused all the same; the
    // load then puts a regular file in the link's place, which the next load takes.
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
    // The copied database has the same content at another path, and the cache made for m_admin
    // must not be taken for it.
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

    // The cache is refused while the directory is writable by others, and again while its parent
    // is writable by the group; once both are restored, it is taken again.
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
    // The program's cache directory is now a link to a real directory. The cache there is removed,
    // and the load must neither take a cache through the link nor write one.
    fs::create_directory_symlink(elsewhere, m_cacheDirectory);
    fs::remove(elsewhere / "dpkg-owners");
    EXPECT_FALSE(LoadFromCache(index));
    EXPECT_FALSE(fs::exists(elsewhere / "dpkg-owners"));
    ExpectOwnersOfTheMadeUpDatabase(index);
}

// Root run with another user's HOME (sudo keeping it) must not write into that home.
TEST_F(DpkgCache, RootWritesNothingIntoAnotherUsersDirectory)
{
    // chown to another user needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a directory to another user";
    }
    const fs::path home = m_scratch.Path() / "home-of-nobody";
    fs::create_directory(home);
    // The home directory is handed to another user id, 65534, which is not root's.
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
    // A link owned by the other user leads into root's own cache parent, and nothing may be made
    // through it, so the kestrove directory never appears.
    fs::create_directory_symlink(m_cacheDirectory.parent_path(), link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(index.Load(m_admin.string(), CUsrMerge::Read(kRoot.string()), (link / "kestrove").string()));
    EXPECT_FALSE(fs::exists(m_cacheDirectory));
    ExpectOwnersOfTheMadeUpDatabase(index);
}

TEST(DpkgIndex, ADirectoryWithoutAStatusFileIsNoDatabase)
{
    CDpkgIndex index;
    // The info directory has no status file and the missing directory has nothing, so both loads
    // fail and leave an empty index.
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
        // The names start with 15 fixed characters, followed by 0 to 96 x's and the number, so
        // line ends fall at ever-changing offsets within a piece.
        bigPaths.push_back("/usr/share/big/" + std::string(static_cast<std::size_t>(i % 97), 'x') + std::to_string(i));
        big += bigPaths.back() + "\n";
    }
    // 200000 y's make a single line longer than a piece; the line after it has no final line feed.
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
    // 3 directory lines, 20000 paths, and the long and last lines come from big.list; then 1 line
    // ("/.") and 5000 paths come from next.list.
    EXPECT_EQ(index.PathCount(), 3u + 20000u + 2u + 1u + 5000u);
    // Every seventh path is checked, which still covers names of all lengths.
    for (std::size_t i = 0; i < bigPaths.size(); i += 7) {
        ASSERT_EQ(Describe(index.Owner(bigPaths[i])), "Big Team / many files") << bigPaths[i];
    }
    EXPECT_EQ(Describe(index.Owner(longLine)), "Big Team / many files");
    EXPECT_EQ(Describe(index.Owner("/usr/share/big/last")), "Big Team / many files");
    // A prefix of a listed name does not match, so lookups are exact.
    EXPECT_EQ(Describe(index.Owner("/usr/share/big/las")), "-");
    EXPECT_EQ(Describe(index.Owner("/usr/lib/next/0.so")), "Next One / after it");
    EXPECT_EQ(Describe(index.Owner("/usr/lib/next/4999.so")), "Next One / after it");
}

TEST(PackageOwners, DatabasesAreReadAtTheFirstQuestionOnly)
{
    PackageSources sources;
    // Only dpkg under the test root is enabled, and nothing is read until the first Owner call, as
    // Loaded shows.
    sources.root = kRoot.string();
    sources.rpm = false;
    CPackageOwners owners(sources);
    EXPECT_FALSE(owners.Loaded());
    EXPECT_EQ(Describe(owners.Owner("/usr/bin/ls")), "Michael Stone / GNU core utilities");
    EXPECT_TRUE(owners.Loaded());

    // With PackageSources::None() no database is read, and every file is unowned.
    CPackageOwners none(PackageSources::None());
    EXPECT_EQ(Describe(none.Owner("/usr/bin/ls")), "-");
}

// A dpkg database made for files of a scratch directory, and the version calls of a
// system that asks it.
class PackageVersionCalls : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        const fs::path bin = m_scratch.Path() / "bin";
        fs::create_directories(bin);
        // scanner and unowned are ELF files without a resource; tool.exe has a version resource;
        // plain.exe has none; missing is listed but never made.
        fs::copy_file("/bin/true", bin / "scanner");
        fs::copy_file("/bin/true", bin / "unowned");
        fs::copy_file(kPe / "english.exe", bin / "tool.exe");
        fs::copy_file(kPe / "plain.exe", bin / "plain.exe");
        const fs::path admin = m_scratch.Path() / "dpkg";
        // The expected company is the Maintainer field without its address, and the expected
        // description is the first line only, without the continuation line.
        WriteText(admin / "status",
                  "Package: kesl\nStatus: install ok installed\nArchitecture: amd64\n"
                  "Maintainer: Kaspersky Lab <support@example.com>\n"
                  "Description: Kaspersky Endpoint Security for Linux\n long text\n");
        WriteText(admin / "info" / "kesl.list", "/.\n" + (bin / "scanner").string() + "\n" +
                                                    (bin / "tool.exe").string() + "\n" +
                                                    (bin / "plain.exe").string() + "\n" +
                                                    (bin / "missing").string() + "\n");
        PackageSources sources;
        // The database directory is given directly, with no root.
        sources.dpkgDirectory = admin.string();
        sources.rpm = false;
        m_system = std::make_unique<CLinuxSystem>(sources);
        m_scope = std::make_unique<CScopedSystem>(*m_system);
    }

    // The texts are fetched through the engine's CFileVersionInfo; "-" means the load failed.
    std::string Texts(const char* name)
    {
        CFileVersionInfo info;
        if (!info.LoadFromFile(Utf8ToWide((m_scratch.Path() / "bin" / name).string()).c_str())) {
            return "-";
        }
        return WideToUtf8(info.GetCompanyName()) + " / " + WideToUtf8(info.GetFileDescription());
    }

    CScratch m_scratch{"package-versions"};
    std::unique_ptr<CLinuxSystem> m_system;
    std::unique_ptr<CScopedSystem> m_scope;
};

TEST_F(PackageVersionCalls, FilesWithoutAResourceAnswerFromTheirPackage)
{
    EXPECT_FALSE(m_system->PackagesLoaded());
    const std::pair<const char*, const char*> cases[] = {
        {"scanner", "Kaspersky Lab / Kaspersky Endpoint Security for Linux"},
        // A PE file's own resource comes first; one without a resource has its package's.
        {"tool.exe", "Example Corp / Example tool"},
        {"plain.exe", "Kaspersky Lab / Kaspersky Endpoint Security for Linux"},
        {"unowned", "-"},
        {"missing", "-"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(Texts(name), expected) << name;
        // Asked again, the cached verdict on the file still leads to its package.
        EXPECT_EQ(Texts(name), expected) << name << ", asked again";
    }
    EXPECT_TRUE(m_system->PackagesLoaded());
}

TEST_F(PackageVersionCalls, APackageGivesNoFixedBlockAndAnEnglishBlock)
{
    const std::wstring path = Utf8ToWide((m_scratch.Path() / "bin" / "scanner").string());
    const DWORD size = sys::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> data(size);
    ASSERT_TRUE(sys::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    // The Translation value is one pair of 16-bit words, 4 bytes in all.
    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    // The first two bytes are read as a little-endian word, the language id 0x0409.
    EXPECT_EQ(static_cast<const std::uint8_t*>(value)[0] | static_cast<const std::uint8_t*>(value)[1] << 8, 0x0409);
    // A package answer carries no 52-byte fixed block.
    EXPECT_FALSE(sys::VerQueryValueW(data.data(), L"\\", &value, &length) && length == 52);
    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\CompanyName", &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"Kaspersky Lab");
}

// A private rpm database: two tiny packages built with rpmbuild and recorded with
// rpm --root/--dbpath in a scratch directory of the build folder.
class RpmDatabase : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The database is built once for the whole suite; the directory is on the heap so it lasts
        // until TearDownTestSuite. A failed ASSERT here only leaves this function, and SetUp
        // checks the result.
        s_scratch = new CScratch("rpm-database");
        const fs::path base = s_scratch->Path();
        ASSERT_FALSE(base.empty());
        const fs::path log = base / "rpm.log";
        const fs::path files = base / "files";
        fs::create_directories(files);
        // The real files are copies of /bin/true, and rpmbuild only touches empty files of the
        // same names in its build root.
        fs::copy_file("/bin/true", files / "scanner");
        fs::copy_file("/bin/true", files / "packed");

        struct Recipe {
            const char* name;
            const char* tags;
            const char* file;
        };
        const Recipe recipes[] = {
            {"kestrove-scanner", "Summary: On-access scanner\nVendor: Kaspersky Lab\nPackager: Someone <s@example.org>\n",
             "scanner"},
            {"kestrove-packed", "Summary: Packed without a vendor\nPackager: Jane Packager <jane@example.org>\n",
             "packed"},
        };
        const std::string topdir = (base / "rpmbuild").string();
        std::vector<std::string> packages;
        for (const Recipe& recipe : recipes) {
            const fs::path installed = files / recipe.file;
            const fs::path recipeFile = base / (std::string(recipe.name) + ".recipe");
            // The spec makes an empty file at the same absolute path under the build root, and
            // %files lists that path, so the database records it as owned.
            WriteText(recipeFile, std::string("Name: ") + recipe.name +
                                    "\nVersion: 1.0\nRelease: 1\nLicense: MIT\nBuildArch: noarch\n" + recipe.tags +
                                    "\n%description\nA package for tests.\n\n%install\nmkdir -p %{buildroot}" +
                                    installed.parent_path().string() + "\ntouch %{buildroot}" + installed.string() +
                                    "\n\n%files\n" + installed.string() + "\n");
            // The defines keep rpmbuild's output under the scratch directory and turn off the
            // debug package and the post-install processing.
            ASSERT_EQ(RunProgram({"rpmbuild", "-bb", "--quiet", "--define", "_topdir " + topdir, "--define",
                           "debug_package %{nil}", "--define", "__os_install_post %{nil}", recipeFile.string()},
                          log),
                      0)
                << ReadText(log);
            // rpmbuild names its output
            // <topdir>/RPMS/noarch/<name>-<version>-<release>.noarch.rpm.
            packages.push_back(topdir + "/RPMS/noarch/" + recipe.name + "-1.0-1.noarch.rpm");
        }
        const std::string root = (base / "root").string();
        fs::create_directories(root);
        // --root with --dbpath /db places the database at root/db; --justdb records the packages
        // without writing their files, and dependencies, scripts and triggers are skipped.
        std::vector<std::string> install{"rpm", "--root", root, "--dbpath", "/db", "-i", "--justdb", "--nodeps",
                                         "--noscripts", "--notriggers"};
        install.insert(install.end(), packages.begin(), packages.end());
        // The database must be initialised before anything is installed into it.
        ASSERT_EQ(RunProgram({"rpm", "--root", root, "--dbpath", "/db", "--initdb"}, log), 0) << ReadText(log);
        ASSERT_EQ(RunProgram(install, log), 0) << ReadText(log);
    }

    static void TearDownTestSuite()
    {
        delete s_scratch;
        s_scratch = nullptr;
    }

    void SetUp() override
    {
        // Each test fails at once if the suite's set-up did not produce the database.
        if (HasFatalFailure() || s_scratch == nullptr || !fs::exists(s_scratch->Path() / "root" / "db")) {
            GTEST_FAIL() << "the rpm database could not be made";
        }
    }

    static fs::path Base() { return s_scratch->Path(); }

    static CScratch* s_scratch;
};

CScratch* RpmDatabase::s_scratch = nullptr;

TEST_F(RpmDatabase, VendorOrPackagerAndSummaryOfTheOwningPackage)
{
    PackageSources sources;
    // rpmDatabase "/db" is taken below root, where rpm recorded it.
    sources.root = (Base() / "root").string();
    sources.dpkg = false;
    sources.rpmDatabase = "/db";
    CPackageOwners owners(sources);
    const std::string files = (Base() / "files").string();
    // The company is Vendor, or else Packager without its address; the description is Summary.
    EXPECT_EQ(Describe(owners.Owner(files + "/scanner")), "Kaspersky Lab / On-access scanner");
    EXPECT_EQ(Describe(owners.Owner(files + "/packed")), "Jane Packager / Packed without a vendor");
    EXPECT_EQ(Describe(owners.Owner(files + "/other")), "-");
    // The directory itself is not owned, because only the file was listed.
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

TEST_F(RpmDatabase, TheVersionCallsAnswerFromIt)
{
    PackageSources sources;
    sources.dpkg = false;
    // With no root set, the database path is given whole.
    sources.rpmDatabase = (Base() / "root" / "db").string();
    CLinuxSystem system(sources);
    CScopedSystem scope(system);
    CFileVersionInfo info;
    ASSERT_TRUE(info.LoadFromFile(Utf8ToWide((Base() / "files" / "scanner").string()).c_str()));
    EXPECT_EQ(info.GetCompanyName(), L"Kaspersky Lab");
    EXPECT_EQ(info.GetFileDescription(), L"On-access scanner");
}

}  // namespace
}  // namespace sys
