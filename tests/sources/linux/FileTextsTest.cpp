// SPDX-License-Identifier: GPL-2.0-or-later
// Company and description of the files a listing shows: a PE file's own version
// resource in the user's language, else the owning package's texts from a dpkg
// database made here or a private rpm database; and the Linux source asking for them.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "sources/linux/LinuxSource.h"
#include "sources/linux/packages/FileTexts.h"
#include "tests/sources/linux/PackageFixtures.h"
#include "tests/sources/linux/ProcFsTree.h"

using namespace std::string_literals;

namespace sys {
namespace {

namespace fs = std::filesystem;
using namespace package_fixtures;

// Renders the texts as "company / description", or as "-" when both are empty, so a file with no
// texts at all shows differently from one with only one of the two, and a failed check prints both
// fields in one string.
std::string Describe(const VersionTexts& texts)
{
    return texts.company.empty() && texts.description.empty()
               ? "-"
               : std::string(texts.company.begin(), texts.company.end()) + " / " +
                     std::string(texts.description.begin(), texts.description.end());
}

// Files of a scratch directory, some of them owned by one dpkg package.
class FileTexts : public testing::Test {
protected:
    // Two copies of /bin/true give non-PE files with no version resource: scanner goes into the
    // package's list and unowned does not. The PE copies come from kPe.
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        fs::create_directories(m_bin);
        fs::copy_file("/bin/true", m_bin / "scanner");
        fs::copy_file("/bin/true", m_bin / "unowned");
        fs::copy_file(kPe / "english.exe", m_bin / "tool.exe");
        fs::copy_file(kPe / "english-german.exe", m_bin / "backup.exe");
        fs::copy_file(kPe / "plain.exe", m_bin / "plain.exe");
        fs::create_directories(m_bin / "directory");
        // The Description field runs on to a continuation line; the tests below expect only its
        // first line as the description.
        WriteText(m_admin / "status",
                  "Package: kesl\nStatus: install ok installed\nArchitecture: amd64\n"
                  "Maintainer: Kaspersky Lab <support@example.com>\n"
                  "Description: Kaspersky Endpoint Security for Linux\n long text\n");
        // The list starts at "/." and names scanner, tool.exe, plain.exe, missing (never created)
        // and directory, so owned files that cannot be read are covered too; backup.exe and
        // unowned belong to no package.
        std::string list = "/.\n";
        for (const char* name : {"scanner", "tool.exe", "plain.exe", "missing", "directory"}) {
            list += (m_bin / name).string() + "\n";
        }
        WriteText(m_admin / "info" / "kesl.list", list);
    }

    // Only the dpkg directory is set and rpm is turned off, so owners come from this database
    // alone; no root or cache directory is given.
    PackageSources Sources() const
    {
        PackageSources sources;
        sources.dpkgDirectory = m_admin.string();
        sources.rpm = false;
        return sources;
    }

    // The same absolute path that was written into the package's list, so a lookup by this string
    // finds the package.
    std::string Path(const char* name) const { return (m_bin / name).string(); }

    CScratch m_scratch{"file-texts"};
    fs::path m_bin = m_scratch.Path() / "bin";
    fs::path m_admin = m_scratch.Path() / "dpkg";
};

TEST_F(FileTexts, APeFilesOwnResourceFirstElseItsPackage)
{
    CPackageOwners owners(Sources());
    CFileTextsReader reader(owners);
    // 0x0409 is the Windows language identifier for US English; BeginListing sets the language in
    // which PE resources are chosen for the lookups that follow.
    reader.BeginListing(0x0409);
    const std::pair<const char*, const char*> cases[] = {
        {"scanner", "Kaspersky Lab / Kaspersky Endpoint Security for Linux"},
        // A PE file's own resource comes first; one without a resource has its package's.
        {"tool.exe", "Example Corp / Example tool"},
        {"plain.exe", "Kaspersky Lab / Kaspersky Endpoint Security for Linux"},
        {"unowned", "-"},
        // What cannot be read as a file has no texts, owned or not.
        {"missing", "-"},
        {"directory", "-"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(Describe(reader.TextsOf(Path(name))), expected) << name;
    }
}

TEST_F(FileTexts, APeFileIsReadInTheUsersLanguage)
{
    // With no package sources, any texts can come only from the PE file's own resource.
    CPackageOwners owners(PackageSources::None());
    CFileTextsReader reader(owners);
    // backup.exe holds two string tables: 0x0407 (German) selects one and 0x0409 the other, within
    // the same reader.
    reader.BeginListing(0x0407);
    EXPECT_EQ(Describe(reader.TextsOf(Path("backup.exe"))), "Beispiel GmbH / Sicherungsdienst f\xfc" "r Dateien");
    reader.BeginListing(0x0409);
    EXPECT_EQ(Describe(reader.TextsOf(Path("backup.exe"))), "Example Corp / Backup service");
}

// Texts are kept per path for the length of a listing. The file's bytes are replaced, yet the
// second lookup still gives the first answer; only a new BeginListing reads the file again.
TEST_F(FileTexts, EachFileIsReadOnceInAListing)
{
    CPackageOwners owners(PackageSources::None());
    CFileTextsReader reader(owners);
    reader.BeginListing(0x0409);
    const std::string path = Path("tool.exe");
    ASSERT_EQ(Describe(reader.TextsOf(path)), "Example Corp / Example tool");
    fs::copy_file(kPe / "german-french.exe", path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Describe(reader.TextsOf(path)), "Example Corp / Example tool");
    reader.BeginListing(0x0409);
    EXPECT_EQ(Describe(reader.TextsOf(path)), "Beispiel GmbH / Firewall");
}

TEST_F(FileTexts, OnlyARegularFileThatWasReadCanTakeItsPackagesTexts)
{
    // The whole English image is loaded so that a prefix of 3600 bytes can be written out as
    // truncated.exe.
    const std::vector<std::uint8_t> english = [] {
        std::ifstream in(kPe / "english.exe", std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    std::ofstream(m_bin / "truncated.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(english.data()), 3600);
    // Both the truncated file and the FIFO are added to the package's list. An answer of "-"
    // therefore comes from the file not being read, not from its having no owner.
    ASSERT_EQ(::mkfifo((m_bin / "pipe").c_str(), 0600), 0);
    std::string list = ReadText(m_admin / "info" / "kesl.list");
    for (const char* name : {"truncated.exe", "pipe"}) {
        list += (m_bin / name).string() + "\n";
    }
    WriteText(m_admin / "info" / "kesl.list", list);
    CPackageOwners owners(Sources());
    CFileTextsReader reader(owners);
    reader.BeginListing(0x0409);
    // A PE file cut before its resources is read, and holds none: its package's.
    EXPECT_EQ(Describe(reader.TextsOf(Path("truncated.exe"))), "Kaspersky Lab / Kaspersky Endpoint Security for Linux");
    // A pipe is no file to read (and is not waited on for a writer), a path below a
    // file leads nowhere.
    EXPECT_EQ(Describe(reader.TextsOf(Path("pipe"))), "-");
    EXPECT_EQ(Describe(reader.TextsOf(Path("scanner") + "/below")), "-");
}

TEST_F(FileTexts, AFileTheUserMayNotReadHasNoTextsThoughAPackageOwnsIt)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    // With every permission bit cleared, the open fails although the package still lists scanner.
    // The "-" shows that a package's texts are given only after the file itself could be read.
    fs::permissions(m_bin / "scanner", fs::perms::none);
    CPackageOwners owners(Sources());
    CFileTextsReader reader(owners);
    reader.BeginListing(0x0409);
    EXPECT_EQ(Describe(reader.TextsOf(Path("scanner"))), "-");
}

TEST_F(FileTexts, NonAsciiPathsAndLargeSparseFiles)
{
    // The name's bytes are UTF-8 for non-ASCII letters. It is passed on as a narrow string, so the
    // reader must handle them as they are.
    const fs::path copy = m_bin / "Pr\xC3\xBC" "fung \xE6\x97\xA5\xE6\x9C\xAC.exe";
    fs::copy_file(kPe / "english.exe", copy);
    // A gigabyte of holes after the image: only the headers and the resource are read.
    const fs::path large = m_bin / "large.dll";
    fs::copy_file(kPe / "neutral.dll", large);
    // 1 << 30 bytes is one gibibyte; resize_file extends the copy with a hole, so the test stays
    // quick only if the reader does not read to the end.
    fs::resize_file(large, std::uintmax_t{1} << 30);
    CPackageOwners owners(PackageSources::None());
    CFileTextsReader reader(owners);
    reader.BeginListing(0x0409);
    EXPECT_EQ(Describe(reader.TextsOf(copy.string())), "Example Corp / Example tool");
    EXPECT_EQ(Describe(reader.TextsOf(large.string())), "Example Corp / Scanner library");
}

TEST(FileTextsRpm, VendorElsePackagerAndSummaryOfTheOwningRpmPackage)
{
    CScratch scratch("file-texts-rpm");
    ASSERT_FALSE(scratch.Path().empty());
    // MakeRpmDatabase returns an empty string on success, or a message saying what failed.
    ASSERT_EQ(MakeRpmDatabase(scratch.Path()), "");
    PackageSources sources;
    sources.dpkg = false;
    sources.rpmDatabase = (scratch.Path() / "root" / "db").string();
    CPackageOwners owners(sources);
    CFileTextsReader reader(owners);
    reader.BeginListing(0x0409);
    // Its package has a vendor, given as the company; the next file's package has none, so its
    // packager stands in. The package summary is the description in both cases.
    EXPECT_EQ(Describe(reader.TextsOf((scratch.Path() / "files" / "scanner").string())),
              "Kaspersky Lab / On-access scanner");
    EXPECT_EQ(Describe(reader.TextsOf((scratch.Path() / "files" / "packed").string())),
              "Jane Packager / Packed without a vendor");
}

// The files below a directory opened while work runs, as inotify sees them.
std::set<std::string> FilesOpened(const fs::path& directory, const std::function<void()>& work)
{
    std::set<std::string> opened;
    // IN_OPEN on the directory reports opens of its direct entries (subdirectories included) but
    // not of files deeper down.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, directory.c_str(), IN_OPEN) < 0) {
        // A sentinel that matches no expected set, so a missing inotify fails the comparison
        // instead of passing as "nothing opened".
        opened.insert("<no inotify>");
        return opened;
    }
    // The watch is in place before work runs, so every open during work is queued; the nonblocking
    // reads afterwards drain the queue and stop when read returns -1.
    work();
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events for the watched directory itself carry no name (len 0) and are skipped.
            if (event->len > 0) {
                opened.insert(event->name);
            }
            // Each event is a fixed header followed by len bytes of name, padding included, so
            // this steps to the next event.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    return opened;
}

// The source over a /proc tree whose processes run the scratch directory's files.
class SourceFileTexts : public FileTexts {
protected:
    // The tree's process 10 maps scanner, tool.exe and unowned, which gives three modules in that
    // order; process 11 runs backup.exe.
    void SetUp() override
    {
        FileTexts::SetUp();
        m_locale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C.UTF-8");
        using namespace proc_tree;
        m_tree.Process("10", Stat("10", "scanner", 'S', 1, kUserThread, 1, 1, 10), Status(0, true, 8, 8),
                       Path("scanner") + '\0', Path("scanner"),
                       MapsLine(Path("scanner")) + MapsLine(Path("tool.exe")) + MapsLine(Path("unowned")));
        m_tree.Process("11", Stat("11", "backup.exe", 'S', 1, kUserThread, 1, 1, 10), Status(0, true, 8, 8),
                       Path("backup.exe") + '\0', Path("backup.exe"), "");
        // LC_ALL, LC_MESSAGES and LANG are saved because a test sets LC_ALL. TearDown puts back
        // each value, or unsets it if it was absent, along with the process locale.
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            m_environment.emplace_back(variable, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }

    void TearDown() override
    {
        for (const auto& [variable, value] : m_environment) {
            if (value) {
                ::setenv(variable, value->c_str(), 1);
            } else {
                ::unsetenv(variable);
            }
        }
        std::setlocale(LC_ALL, m_locale.c_str());
    }

    // Modules are always requested and only versionTexts varies. The messages are dropped, and a
    // snapshot without processes becomes an empty vector, so size checks fail rather than crash.
    std::vector<ProcessFacts> Collect(CLinuxSource& source, bool versionTexts)
    {
        Snapshot snapshot;
        std::ostringstream messages;
        CollectRequest request;
        request.modules = true;
        request.versionTexts = versionTexts;
        source.Collect(request, snapshot, messages);
        return snapshot.processes.value_or(std::vector<ProcessFacts>());
    }

    LinuxSourcePlaces Places() const
    {
        LinuxSourcePlaces places;
        places.procRoot = m_tree.Root().string();
        places.packages = Sources();
        return places;
    }

    proc_tree::CTree m_tree;
    std::string m_locale;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_environment;
};

TEST_F(SourceFileTexts, ExecutablesAndModulesCarryTheirTextsInTheLocalesLanguage)
{
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);  // the messages' language, not the character set in force
    CLinuxSource source(Places());
    const std::vector<ProcessFacts> processes = Collect(source, true);
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0].company, L"Kaspersky Lab");
    EXPECT_EQ(processes[0].description, L"Kaspersky Endpoint Security for Linux");
    ASSERT_EQ(processes[0].modules.size(), 3u);
    EXPECT_EQ(processes[0].modules[0].company, L"Kaspersky Lab");
    EXPECT_EQ(processes[0].modules[1].company, L"Example Corp");
    EXPECT_EQ(processes[0].modules[1].description, L"Example tool");
    EXPECT_EQ(processes[0].modules[2].company, L"");
    EXPECT_EQ(processes[1].company, L"Beispiel GmbH");
}

TEST_F(SourceFileTexts, WithoutVersionTextsThePackageDatabaseIsNeverRead)
{
    CLinuxSource source(Places());
    std::vector<ProcessFacts> processes;
    // Only m_admin is watched. With texts on, its status file and its info directory are opened;
    // the list files inside info fall outside the watch.
    EXPECT_EQ(FilesOpened(m_admin, [&] { processes = Collect(source, false); }), std::set<std::string>{});
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0].company, L"");
    EXPECT_EQ(FilesOpened(m_admin, [&] { Collect(source, true); }), (std::set<std::string>{"info", "status"}));
}

TEST_F(SourceFileTexts, TheDpkgIndexIsKeptBetweenRunsInTheUsersCacheDirectory)
{
    LinuxSourcePlaces places = Places();
    places.packages.cacheDirectory = (m_scratch.Path() / "cache" / "kestrove").string();
    const fs::path info = m_admin / "info";
    std::vector<ProcessFacts> first;
    // The first run reads the package lists and keeps the index; the next run takes it.
    EXPECT_EQ(FilesOpened(info, [&] { CLinuxSource source(places); first = Collect(source, true); }),
              std::set<std::string>{"kesl.list"});
    EXPECT_TRUE(fs::exists(m_scratch.Path() / "cache" / "kestrove" / "dpkg-owners"));
    std::vector<ProcessFacts> second;
    EXPECT_EQ(FilesOpened(info, [&] { CLinuxSource source(places); second = Collect(source, true); }),
              std::set<std::string>{});
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].description, L"Kaspersky Endpoint Security for Linux");
    EXPECT_EQ(second[0].description, first[0].description);
}

}  // namespace
}  // namespace sys
