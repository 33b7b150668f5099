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
#include "platform/Utf8.h"
#include "platform/linux/DpkgIndex.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PackageOwners.h"
#include "platform/linux/UsrMerge.h"

extern char** environ;

namespace sys {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(KESTROVE_TEST_DATA) / "dpkg" / "root";
const fs::path kPe = fs::path(KESTROVE_TEST_DATA) / "pe";

// A scratch directory below the current one (the build folder under ctest), removed
// with everything in it.
class CScratch {
public:
    explicit CScratch(const char* prefix)
    {
        std::string pattern = (fs::current_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~CScratch()
    {
        std::error_code ignored;
        if (!m_path.empty()) {
            fs::remove_all(m_path, ignored);
        }
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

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
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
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

TEST_F(DpkgFixture, OwnersFollowTheUsrMergeAndTheDiversions)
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
        EXPECT_EQ(Describe(m_index.Owner(path)), expected) << path;
    }
}

TEST(DpkgIndex, ADirectoryWithoutAStatusFileIsNoDatabase)
{
    CDpkgIndex index;
    EXPECT_FALSE(index.Load((kRoot / "var/lib/dpkg/info").string(), CUsrMerge()));
    EXPECT_FALSE(index.Load((kRoot / "missing").string(), CUsrMerge()));
    EXPECT_EQ(index.PathCount(), 0u);
    EXPECT_EQ(Describe(index.Owner("/usr/bin/ls")), "-");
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

// A dpkg database made for files of a scratch directory, and the version calls of a
// system that asks it.
class PackageVersionCalls : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        const fs::path bin = m_scratch.Path() / "bin";
        fs::create_directories(bin);
        fs::copy_file("/bin/true", bin / "scanner");
        fs::copy_file("/bin/true", bin / "unowned");
        fs::copy_file(kPe / "english.exe", bin / "tool.exe");
        fs::copy_file(kPe / "plain.exe", bin / "plain.exe");
        const fs::path admin = m_scratch.Path() / "dpkg";
        WriteText(admin / "status",
                  "Package: kesl\nStatus: install ok installed\nArchitecture: amd64\n"
                  "Maintainer: Kaspersky Lab <support@example.com>\n"
                  "Description: Kaspersky Endpoint Security for Linux\n long text\n");
        WriteText(admin / "info" / "kesl.list", "/.\n" + (bin / "scanner").string() + "\n" +
                                                    (bin / "tool.exe").string() + "\n" +
                                                    (bin / "plain.exe").string() + "\n" +
                                                    (bin / "missing").string() + "\n");
        PackageSources sources;
        sources.dpkgDirectory = admin.string();
        sources.rpm = false;
        m_system = std::make_unique<CLinuxSystem>(sources);
        m_scope = std::make_unique<CScopedSystem>(*m_system);
    }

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
    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(value)[0] | static_cast<const std::uint8_t*>(value)[1] << 8, 0x0409);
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
        s_scratch = new CScratch("rpm-database");
        const fs::path base = s_scratch->Path();
        ASSERT_FALSE(base.empty());
        const fs::path log = base / "rpm.log";
        const fs::path files = base / "files";
        fs::create_directories(files);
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
            WriteText(recipeFile, std::string("Name: ") + recipe.name +
                                    "\nVersion: 1.0\nRelease: 1\nLicense: MIT\nBuildArch: noarch\n" + recipe.tags +
                                    "\n%description\nA package for tests.\n\n%install\nmkdir -p %{buildroot}" +
                                    installed.parent_path().string() + "\ntouch %{buildroot}" + installed.string() +
                                    "\n\n%files\n" + installed.string() + "\n");
            ASSERT_EQ(RunProgram({"rpmbuild", "-bb", "--quiet", "--define", "_topdir " + topdir, "--define",
                           "debug_package %{nil}", "--define", "__os_install_post %{nil}", recipeFile.string()},
                          log),
                      0)
                << ReadText(log);
            packages.push_back(topdir + "/RPMS/noarch/" + recipe.name + "-1.0-1.noarch.rpm");
        }
        const std::string root = (base / "root").string();
        fs::create_directories(root);
        std::vector<std::string> install{"rpm", "--root", root, "--dbpath", "/db", "-i", "--justdb", "--nodeps",
                                         "--noscripts", "--notriggers"};
        install.insert(install.end(), packages.begin(), packages.end());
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

TEST_F(RpmDatabase, TheVersionCallsAnswerFromIt)
{
    PackageSources sources;
    sources.dpkg = false;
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
