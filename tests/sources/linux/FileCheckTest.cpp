// SPDX-License-Identifier: GPL-2.0-or-later
// Files checked against their packages: a made-up dpkg database with md5sums, the
// private rpm database of PackageFixtures.h with its file digests, the reasons a check
// could not be made, and the digests kept between runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sources/linux/LinuxSource.h"
#include "sources/linux/packages/FileCheck.h"
#include "sources/linux/packages/Md5.h"
#include "tests/sources/linux/PackageFixtures.h"

// Shown as "state by source reason" when a verdict differs from the one expected.
void PrintTo(const Authenticity& verdict, std::ostream* out)
{
    static const char* const kStates[] = {"verified", "tampered", "unverified", "unknown"};
    static const char* const kSources[] = {"none", "authenticode", "catalog", "package"};
    std::string by(verdict.by.begin(), verdict.by.end());
    std::string reason(verdict.reason.begin(), verdict.reason.end());
    *out << kStates[static_cast<int>(verdict.state)] << " by '" << by << "' from "
         << kSources[static_cast<int>(verdict.source)] << ": '" << reason << "'";
}

namespace sys {
namespace {

namespace fs = std::filesystem;
using namespace package_fixtures;

Authenticity Verified(const std::wstring& package)
{
    return {AuthenticityState::Verified, AuthenticitySource::Package, package, {}};
}

Authenticity Tampered(const std::wstring& package)
{
    return {AuthenticityState::Tampered, AuthenticitySource::Package, package, L"differs from package " + package};
}

Authenticity Unverified()
{
    return {AuthenticityState::Unverified, AuthenticitySource::None, {}, L"not from a package"};
}

Authenticity Unknown(const std::wstring& why)
{
    return {AuthenticityState::Unknown, AuthenticitySource::None, {}, L"could not be checked: " + why};
}

std::string Md5Of(std::string_view bytes)
{
    CMd5 md5;
    md5.Update(bytes.data(), bytes.size());
    return md5.HexDigest();
}

TEST(Md5, KnownDigestsWhateverPiecesTheBytesComeIn)
{
    // RFC 1321's test suite.
    const std::pair<const char*, const char*> known[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : known) {
        EXPECT_EQ(Md5Of(text), digest) << text;
    }
    // Lengths about the 56 and 64 bytes where the padding takes another block, given
    // whole and in pieces that cross the blocks' ends (digests by Python's hashlib).
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes += static_cast<char>(i * 7 + 3);
    }
    const std::pair<std::size_t, const char*> lengths[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {63, "a62f6d59e837867693f042f5b8f5a236"},  {64, "7160b8fb5e9e4023d549c3971fbaeead"},
        {65, "70bd662e7aefbda85a0f7244167b7897"},  {119, "e84905d4214f4d1ca56c2cdcc152b143"},
        {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"}, {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
        {300, "3ea74b65673e1390b90da3e462c02f9f"},
    };
    for (const auto& [length, digest] : lengths) {
        for (const std::size_t piece : {1u, 3u, 63u, 64u, 300u}) {
            CMd5 md5;
            for (std::size_t at = 0; at < length; at += piece) {
                md5.Update(bytes.data() + at, std::min(piece, length - at));
            }
            EXPECT_EQ(md5.HexDigest(), digest) << length << " bytes in pieces of " << piece;
        }
    }
}

// The digest the md5sum program gives of a file.
std::string Md5sumOf(const fs::path& file, const fs::path& log)
{
    fs::remove(log);
    if (RunProgram({"md5sum", file.string()}, log) != 0) {
        return "md5sum failed";
    }
    return ReadText(log).substr(0, 32);
}

// A made-up dpkg database of files in a scratch directory:
//   root/            bin -> usr/bin: the /usr merge its lists are read with
//   dpkg/            status, info/*.list, info/*.md5sums
//   files/           the packages' files
//   cache/kestrove   the user's cache directory
// kestrove-scanner lists files/scanner, files/altered (changed by one byte since),
// files/conffile (no digest recorded, as dpkg keeps none of a configuration file),
// files/gone (not on disk), files/fifo (a FIFO on disk) and /bin/sleep (this
// machine's /usr/bin/sleep, under its old name). kestrove-multi (Multi-Arch: same)
// lists files/multi in info/kestrove-multi:amd64.*; kestrove-nosums has no md5sums.
// kestrove-diverter diverts kestrove-diverted's files/diverted to
// files/diverted.distrib and puts its own file there. files/stray is nobody's.
class DpkgFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        fs::create_directories(m_root / "usr" / "bin");
        fs::create_directory_symlink("usr/bin", m_root / "bin");

        Write("scanner", "scanner build 1\n");
        Write("altered", "altered build 1\n");
        Write("conffile", "setting=1\n");
        Write("multi", "multi build 1\n");
        Write("nosums", "nosums build 1\n");
        Write("diverted", "the diverter's own\n");
        Write("diverted.distrib", "the diverted package's\n");
        Write("stray", "nobody's\n");
        ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);

        WriteText(m_admin / "status", Paragraph("kestrove-scanner", "all", false) + Paragraph("kestrove-multi", "amd64", true) +
                                          Paragraph("kestrove-nosums", "all", false) +
                                          Paragraph("kestrove-diverted", "all", false) +
                                          Paragraph("kestrove-diverter", "all", false));
        List("kestrove-scanner", {"scanner", "altered", "conffile", "gone", "fifo"}, {"/bin/sleep"});
        Sums("kestrove-scanner", {{"scanner", "scanner build 1\n"},
                                  {"altered", "altered build 1\n"},
                                  {"gone", "gone build 1\n"},
                                  {"fifo", ""}});
        AppendText(m_admin / "info" / "kestrove-scanner.md5sums",
                   Md5sumOf("/usr/bin/sleep", m_scratch.Path() / "md5sum.log") + "  bin/sleep\n");
        List("kestrove-multi:amd64", {"multi"});
        Sums("kestrove-multi:amd64", {{"multi", "multi build 1\n"}});
        List("kestrove-nosums", {"nosums"});
        List("kestrove-diverted", {"diverted"});
        Sums("kestrove-diverted", {{"diverted", "the diverted package's\n"}});
        List("kestrove-diverter", {"diverted"});
        Sums("kestrove-diverter", {{"diverted", "the diverter's own\n"}});
        WriteText(m_admin / "diversions", File("diverted") + "\n" + File("diverted.distrib") + "\nkestrove-diverter\n");

        // Changed by one byte after its digest was recorded.
        Write("altered", "altered build 2\n");
        // The clock moves on past the files' times, so that their digests may be kept.
        ::usleep(50'000);
    }

    std::string File(const std::string& name) const { return (m_files / name).string(); }

    void Write(const std::string& name, const std::string& text) { WriteText(m_files / name, text); }

    static void AppendText(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }

    static std::string Paragraph(const std::string& name, const std::string& architecture, bool same)
    {
        return "Package: " + name + "\nStatus: install ok installed\nMaintainer: Test Team <test@example.org>\n" +
               "Architecture: " + architecture + "\n" + (same ? "Multi-Arch: same\n" : "") + "Description: " +
               name + "\n\n";
    }

    // The info files of a package: its files' directories and files, and the paths
    // given whole.
    void List(const std::string& infoName, const std::vector<std::string>& names,
              const std::vector<std::string>& paths = {})
    {
        std::string list = "/.\n";
        for (fs::path directory = m_files; directory != directory.root_path(); directory = directory.parent_path()) {
            list.insert(3, directory.string() + "\n");
        }
        for (const std::string& name : names) {
            list += File(name) + "\n";
        }
        for (const std::string& path : paths) {
            list += path + "\n";
        }
        WriteText(m_admin / "info" / (infoName + ".list"), list);
    }

    // md5sums lines of the files named, with the digests of the texts given.
    void Sums(const std::string& infoName, const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::string sums;
        for (const auto& [name, text] : files) {
            sums += Md5Of(text) + "  " + File(name).substr(1) + "\n";
        }
        WriteText(m_admin / "info" / (infoName + ".md5sums"), sums);
    }

    PackageSources Sources() const
    {
        PackageSources sources;
        sources.root = m_root.string();
        sources.dpkgDirectory = m_admin.string();
        sources.rpm = false;
        sources.cacheDirectory = m_cacheDirectory.string();
        return sources;
    }

    // The verdicts of a run of the program: an index and digests read afresh from the
    // cache directory.
    std::vector<Authenticity> Run(const std::vector<std::string>& paths, std::size_t* filesRead = nullptr,
                                  CFileChecker::Opener opener = CFileChecker::OpenForReading)
    {
        CPackageOwners owners(Sources());
        CFileChecker checker(owners, m_cacheDirectory.string(), opener);
        std::vector<Authenticity> verdicts = checker.Check(paths);
        if (filesRead != nullptr) {
            *filesRead = checker.FilesRead();
        }
        return verdicts;
    }

    CScratch m_scratch{"kestrove-file-check"};
    fs::path m_root = m_scratch.Path() / "root";
    fs::path m_admin = m_scratch.Path() / "dpkg";
    fs::path m_files = m_scratch.Path() / "files";
    fs::path m_cacheDirectory = m_scratch.Path() / "cache" / "kestrove";
};

TEST_F(DpkgFiles, EachFileIsJudgedByItsPackagesMd5sums)
{
    const std::pair<std::string, Authenticity> cases[] = {
        {File("scanner"), Verified(L"kestrove-scanner")},
        {File("altered"), Tampered(L"kestrove-scanner")},
        {File("stray"), Unverified()},
        {File("missing-and-nobodys"), Unverified()},
        {File("conffile"), Unknown(L"package kestrove-scanner records no digest for it")},
        {File("gone"), Unknown(L"the file is gone")},
        {File("fifo"), Unknown(L"it is not a regular file")},
        // Listed as /bin/sleep, recorded as bin/sleep, asked for by either name.
        {"/usr/bin/sleep", Verified(L"kestrove-scanner")},
        {"/bin/sleep", Verified(L"kestrove-scanner")},
        // md5sums named after package and architecture, as its list is.
        {File("multi"), Verified(L"kestrove-multi")},
        {File("nosums"), Unknown(L"package kestrove-nosums has no list of digests")},
        // The diverted file is recorded under the name its package gave it.
        {File("diverted.distrib"), Verified(L"kestrove-diverted")},
        {File("diverted"), Verified(L"kestrove-diverter")},
    };
    std::vector<std::string> paths;
    for (const auto& [path, verdict] : cases) {
        paths.push_back(path);
    }
    const std::vector<Authenticity> verdicts = Run(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(verdicts[i], cases[i].second) << paths[i];
    }
}

TEST_F(DpkgFiles, ADatabaseThatCannotBeReadLeavesEveryFileUnknownNotUnverified)
{
    fs::remove(m_admin / "status");
    fs::create_directory(m_admin / "status");
    for (const Authenticity& verdict : Run({File("scanner"), File("stray")})) {
        EXPECT_EQ(verdict, Unknown(L"the dpkg database could not be read"));
    }
}

int g_openError = 0;

int FailToOpen(const char* /*path*/)
{
    errno = g_openError;
    return -1;
}

// A regular file whose first byte cannot be read: the test's own memory at address 0.
int OpenUnreadable(const char* /*path*/)
{
    return ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
}

TEST_F(DpkgFiles, WhyAFileCouldNotBeReadIsSaidInPlainWords)
{
    // Root opens every file: the refusals are made up.
    const std::pair<int, std::wstring> cases[] = {
        {EACCES, L"access denied"},
        {EPERM, L"access denied"},
        {ENOENT, L"the file is gone"},
        {ENOTDIR, L"the file is gone"},
        {ELOOP, L"its path leads through too many links"},
        {EIO, L"the file could not be opened (Input/output error)"},
    };
    for (const auto& [error, reason] : cases) {
        g_openError = error;
        EXPECT_EQ(Run({File("scanner")}, nullptr, FailToOpen).front(), Unknown(reason)) << error;
    }
    EXPECT_EQ(Run({File("scanner")}, nullptr, OpenUnreadable).front(),
              Unknown(L"the file could not be read (Input/output error)"));
    // Nobody's file is not opened at all.
    g_openError = EACCES;
    EXPECT_EQ(Run({File("stray")}, nullptr, FailToOpen).front(), Unverified());
}

TEST_F(DpkgFiles, ThroughTheSourceTheProcessNamesAreCheckedInOrder)
{
    const char* const locale = std::setlocale(LC_ALL, nullptr);
    const std::string saved = locale != nullptr ? locale : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    LinuxSourcePlaces places;
    places.packages = Sources();
    CLinuxSource source(places);
    const std::wstring files = m_files.wstring();
    const std::vector<Authenticity> verdicts = source.CheckFiles({
        files + L"/scanner",
        files + L"/altered",
        files + L"/stray",
        // The kernel's name of a program's file removed since it started.
        files + L"/scanner-old (deleted)",
        // A name the walk could not have decoded from bytes.
        files + L"/\xD800scanner",
        std::wstring(files + L"/stray") + L'\0' + L"/scanner",
    });
    std::setlocale(LC_ALL, saved.c_str());
    const std::vector<Authenticity> expected{
        Verified(L"kestrove-scanner"),
        Tampered(L"kestrove-scanner"),
        Unverified(),
        Unknown(L"its file was removed or replaced after it started"),
        Unknown(L"its name cannot be written in the locale's character set"),
        Unknown(L"its name holds a NUL character"),
    };
    EXPECT_EQ(verdicts, expected);
}

// The digests kept between runs in the cache directory.
class DigestsKept : public DpkgFiles {
protected:
    fs::path m_cache = m_cacheDirectory / "file-digests";
    std::vector<std::string> m_checked{File("scanner"), File("altered"), File("multi"), "/usr/bin/sleep"};
    std::vector<Authenticity> m_expected{Verified(L"kestrove-scanner"), Tampered(L"kestrove-scanner"),
                                         Verified(L"kestrove-multi"), Verified(L"kestrove-scanner")};
};

TEST_F(DigestsKept, TheNextRunReadsNoFileAgainAndJudgesAlike)
{
    std::size_t read = 0;
    EXPECT_EQ(Run(m_checked, &read), m_expected);
    EXPECT_EQ(read, m_checked.size());
    ASSERT_TRUE(fs::exists(m_cache));
    EXPECT_EQ(fs::status(m_cache).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(Run(m_checked, &read), m_expected);
    EXPECT_EQ(read, 0u);
}

TEST_F(DigestsKept, AFileChangedInPlaceIsReadAgainThoughItsSizeAndModificationTimeAreAsBefore)
{
    Run(m_checked);
    struct stat before {};
    ASSERT_EQ(::stat(File("scanner").c_str(), &before), 0);
    // One byte changed, and the modification time put back as it was.
    Write("scanner", "scanner build 2\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, File("scanner").c_str(), times, 0), 0);
    ::usleep(50'000);
    std::size_t read = 0;
    EXPECT_EQ(Run({File("scanner")}, &read).front(), Tampered(L"kestrove-scanner"));
    EXPECT_EQ(read, 1u);

    // Longer, then as it was: each is read again.
    Write("scanner", "scanner build 1\n\n");
    ::usleep(50'000);
    EXPECT_EQ(Run({File("scanner")}, &read).front(), Tampered(L"kestrove-scanner"));
    EXPECT_EQ(read, 1u);
    Write("scanner", "scanner build 1\n");
    ::usleep(50'000);
    EXPECT_EQ(Run({File("scanner")}, &read).front(), Verified(L"kestrove-scanner"));
    EXPECT_EQ(read, 1u);
}

TEST_F(DigestsKept, AFileDatedNowOrLaterIsReadAgainAtTheNextRun)
{
    // Its digest was taken while it could still be written within the same tick of the
    // clock, leaving its times as they were.
    struct timespec later[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &later[0]);
    later[0].tv_sec += 3600;
    later[1] = later[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, File("scanner").c_str(), later, 0), 0);
    std::size_t read = 0;
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Run({File("scanner")}, &read).front(), Verified(L"kestrove-scanner"));
        EXPECT_EQ(read, 1u) << "run " << run;
    }
}

TEST_F(DigestsKept, AChangedRecordIsComparedWithTheKeptDigest)
{
    Run(m_checked);
    // The package's record changes while the file stays: nothing of the verdict was kept.
    const fs::path sums = m_admin / "info" / "kestrove-multi:amd64.md5sums";
    const std::string recorded = ReadText(sums);
    WriteText(sums, Md5Of("multi build 2\n") + "  " + File("multi").substr(1) + "\n");
    std::size_t read = 0;
    EXPECT_EQ(Run({File("multi")}, &read).front(), Tampered(L"kestrove-multi"));
    EXPECT_EQ(read, 0u);
    WriteText(sums, recorded);
    EXPECT_EQ(Run({File("multi")}, &read).front(), Verified(L"kestrove-multi"));
    EXPECT_EQ(read, 0u);
}

TEST_F(DigestsKept, ADamagedCacheFileIsReadPastAndWrittenAnew)
{
    Run(m_checked);
    const std::string saved = ReadText(m_cache);
    ASSERT_GT(saved.size(), 64u);
    std::string flipped = saved;
    flipped[saved.size() / 2] = static_cast<char>(flipped[saved.size() / 2] ^ 0x01);
    const std::pair<const char*, std::string> damages[] = {
        {"empty", ""},
        {"cut short", saved.substr(0, saved.size() - 9)},
        {"one bit changed", flipped},
        {"one byte more", saved + "x"},
        {"not a cache", std::string(4096, 'k')},
    };
    for (const auto& [what, bytes] : damages) {
        WriteText(m_cache, bytes);
        fs::permissions(m_cache, fs::perms::owner_read | fs::perms::owner_write);
        std::size_t read = 0;
        EXPECT_EQ(Run(m_checked, &read), m_expected) << what;
        EXPECT_EQ(read, m_checked.size()) << what;
        EXPECT_EQ(Run(m_checked, &read), m_expected) << what;
        EXPECT_EQ(read, 0u) << what << ": not written anew";
    }
}

// The private rpm database of PackageFixtures.h, made once for the suite.
class RpmFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_scratch = new CScratch("rpm-file-check");
        s_failure = s_scratch->Path().empty() ? "no scratch directory" : MakeRpmDatabase(s_scratch->Path());
        ::usleep(50'000);
    }

    static void TearDownTestSuite()
    {
        delete s_scratch;
        s_scratch = nullptr;
    }

    void SetUp() override { ASSERT_EQ(s_failure, "") << "the rpm database could not be made"; }

    static PackageSources Sources(const std::string& database = "/db")
    {
        PackageSources sources;
        sources.root = (s_scratch->Path() / "root").string();
        sources.dpkg = false;
        sources.rpmDatabase = database;
        return sources;
    }

    static std::string File(const std::string& name) { return (s_scratch->Path() / "files" / name).string(); }

    static CScratch* s_scratch;
    static std::string s_failure;
};

std::string RpmFiles::s_failure;
CScratch* RpmFiles::s_scratch = nullptr;

TEST_F(RpmFiles, EachFileIsJudgedByTheDigestItsPackageRecorded)
{
    CPackageOwners owners(Sources());
    // The fixture's two kinds of digest, as rpm recorded them.
    const std::optional<PackageRecord> sha256 = owners.Recorded(File("scanner"));
    const std::optional<PackageRecord> md5 = owners.Recorded(File("md5-hashed"));
    ASSERT_TRUE(sha256 && md5);
    EXPECT_EQ(sha256->algorithm, kDigestSha256);
    EXPECT_EQ(sha256->digest.size(), 64u);
    EXPECT_EQ(md5->algorithm, kDigestMd5);
    EXPECT_EQ(md5->digest.size(), 32u);

    const std::pair<std::string, Authenticity> cases[] = {
        {File("scanner"), Verified(L"kestrove-scanner")},
        {File("packed"), Verified(L"kestrove-packed")},
        {File("md5-hashed"), Verified(L"kestrove-md5")},
        {File("altered"), Tampered(L"kestrove-packed")},
        {File("ghost"), Unknown(L"package kestrove-packed records no digest for it")},
        {File("other"), Unverified()},
    };
    CFileChecker checker(owners, {});
    for (const auto& [path, verdict] : cases) {
        EXPECT_EQ(checker.Check({path}).front(), verdict) << path;
    }
}

TEST_F(RpmFiles, ADatabaseThatCannotBeOpenedLeavesEveryFileUnknown)
{
    const fs::path broken = s_scratch->Path() / "root" / "broken";
    fs::create_directories(broken);
    WriteText(broken / "rpmdb.sqlite", std::string(8192, 'x'));
    CPackageOwners owners(Sources("/broken"));
    CFileChecker checker(owners, {});
    for (const std::string& path : {File("scanner"), File("other")}) {
        EXPECT_EQ(checker.Check({path}).front(), Unknown(L"the rpm database could not be read")) << path;
    }
}

}  // namespace
}  // namespace sys
