// SPDX-License-Identifier: GPL-2.0-or-later
// --output on Windows, for every kind of name it may be given: a regular file replaced
// in one step with its access rules, a symbolic link followed to the file it names, a
// device or pipe written straight, a folder refused; every failure named with the file
// as given and the system's reason, with nothing left behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/cli/OutputFile.h"
#include "app/cli/win32/SystemError.h"
#include "text/Utf8.h"
#include "tests/app/CliRun.h"

namespace {

bool UnderWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<std::wstring> Names(const fs::path& folder)
{
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.rfind(L"stdout-", 0) != 0 && name.rfind(L"stderr-", 0) != 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Utf8(const fs::path& path)
{
    return sys::WideToUtf8(path.wstring());
}

// A file's DACL in the security descriptor language, with the flags of its control.
std::wstring DaclText(const fs::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return L"(unreadable)";
    }
    wchar_t* text = nullptr;
    std::wstring result = L"(no text)";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr)) {
        result = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return result;
}

bool SetDacl(const fs::path& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const bool set = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, dacl, nullptr) == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return set;
}

TemporaryNames NamesStartingWith(std::vector<fs::path> first)
{
    return [first, next = std::size_t{0}](const fs::path& target) mutable {
        return next < first.size() ? first[next++] : RandomTemporaryBeside(target);
    };
}

// The rules a user set on the file stay: the new file gets the old one's DACL, not the
// folder's default. Wine takes a DACL and keeps none (it shows one made from the file's
// mode), so there the test is skipped.
TEST(OutputFile, ARegularFileIsReplacedKeepingItsAccessRulesWhereWineKeepsNone)
{
    TempDir dir;
    const fs::path target = dir.Path() / L"kestrove.prom";
    WriteText(target, "old\n");
    // Only the owner and the administrators, where a new file lets everyone read.
    ASSERT_TRUE(SetDacl(target, L"D:P(A;;FA;;;OW)(A;;FA;;;BA)"));
    const std::wstring before = DaclText(target);
    if (before.find(L"WD)") != std::wstring::npos) {
        GTEST_SKIP() << (UnderWine() ? "Wine keeps no DACL set on a file: " : "the DACL set did not hold: ")
                     << sys::WideToUtf8(before);
    }

    std::string error;
    ASSERT_TRUE(WriteOutputFile(target, "new\n", error)) << error;
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(sys::WideToUtf8(DaclText(target)), sys::WideToUtf8(before));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::wstring>{L"kestrove.prom"});
}

// Whatever is at a temporary name stays as it was; the next name is taken.
TEST(OutputFile, AFilePlantedAtTheTemporaryNameIsNeitherFollowedNorChanged)
{
    TempDir dir;
    const fs::path target = dir.Path() / L"kestrove.prom";
    const fs::path planted = dir.Path() / L".planted";
    WriteText(planted, "planted\n");
    std::string error;
    ASSERT_TRUE(WriteOutputFile(target, "new\n", error, NamesStartingWith({planted}))) << error;
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(ReadFile(planted), "planted\n");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::wstring>{L".planted", L"kestrove.prom"}));

    EXPECT_FALSE(WriteOutputFile(target, "newer\n", error, NamesStartingWith(std::vector<fs::path>(8, planted))));
    EXPECT_EQ(error.rfind("cannot write '" + Utf8(target) + "': ", 0), 0u) << error;
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(ReadFile(planted), "planted\n");
}

// Making a link needs a right that a normal user lacks outside developer mode, and Wine
// 8 makes none (its call reports success): there the test is skipped.
bool MakeLink(const fs::path& link, const fs::path& target)
{
    // Wine's call says it made the link, and made none.
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(OutputFile, ASymbolicLinkIsFollowedAndTheFileItNamesReplacedUnlessWineMakesNoLinks)
{
    TempDir dir;
    fs::create_directories(dir.Path() / L"real");
    const fs::path real = dir.Path() / L"real" / L"kestrove.prom";
    WriteText(real, "old\n");
    const fs::path link = dir.Path() / L"link.prom";
    if (!MakeLink(link, real)) {
        GTEST_SKIP() << (UnderWine() ? "Wine makes no symbolic links" : "no right to make symbolic links here");
    }
    const fs::path planted = dir.Path() / L".planted";
    ASSERT_TRUE(MakeLink(planted, real));
    std::string error;
    ASSERT_TRUE(WriteOutputFile(link, "new\n", error)) << error;
    EXPECT_EQ(ReadFile(real), "new\n");
    EXPECT_NE(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays";
    EXPECT_EQ(Names(dir.Path() / L"real"), std::vector<std::wstring>{L"kestrove.prom"});

    // A link planted at the temporary name: neither followed nor changed.
    ASSERT_TRUE(WriteOutputFile(dir.Path() / L"other.prom", "other\n", error, NamesStartingWith({planted})))
        << error;
    EXPECT_EQ(ReadFile(real), "new\n");
    EXPECT_NE(::GetFileAttributesW(planted.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

// A pipe, as a FIFO on Linux: the bytes go into it, and no file is made.
TEST(OutputFile, APipeIsWrittenStraightWithNoTemporaryFile)
{
    const std::wstring name = L"\\\\.\\pipe\\kestrove-test-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                       0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::string error;
    const bool written = WriteOutputFile(name, "through the pipe\n", error);
    char buffer[64] = {};
    DWORD got = 0;
    DWORD available = 0;
    if (::PeekNamedPipe(server, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        ::ReadFile(server, buffer, sizeof(buffer) - 1, &got, nullptr);
    }
    ::CloseHandle(server);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(std::string(buffer, got), "through the pipe\n");
}

class OutputFileCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / file, m_dir.Path() / file);
        }
    }
    CliRun Write(const std::string& output)
    {
        return RunCli(m_dir.Path(), {"--emulation", "--format", "plain", "--output", output});
    }
    TempDir m_dir;
};

TEST_F(OutputFileCli, NulIsWrittenStraight)
{
    const CliRun run = Write("NUL");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Number of processes: n.a.\n");
    EXPECT_EQ(Names(m_dir.Path()), (std::vector<std::wstring>{L"processes.txt", L"services.txt"}));
}

TEST_F(OutputFileCli, AWriteErrorNamesTheFileAndTheReason)
{
    fs::create_directories(m_dir.Path() / L"folder" / L"inside");
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        // The system's own words, which differ between Windows and Wine.
        {"no-such-dir\\kestrove.txt", SystemErrorText(ERROR_PATH_NOT_FOUND)},
        {"folder", "Is a directory"},
        {"folder\\", "Is a directory"},
    };
    for (const auto& c : cases) {
        const CliRun run = Write(c.output);
        EXPECT_EQ(run.status, 1) << c.output;
        EXPECT_EQ(run.err, "kestrove-cli: cannot write '" + c.output + "': " + c.reason + "\n");
    }
    EXPECT_EQ(Names(m_dir.Path()), (std::vector<std::wstring>{L"folder", L"processes.txt", L"services.txt"}));
    EXPECT_EQ(Names(m_dir.Path() / L"folder"), std::vector<std::wstring>{L"inside"});
}

// A standard output that takes no writes: one opened for reading only, and (on
// Windows) none at all. Wine hands a program started without one a standard output of
// its own, so there only the first is checked.
TEST_F(OutputFileCli, StandardOutputThatTakesNoWritesIsAnErrorWithTheReason)
{
    const fs::path readOnly = m_dir.Path() / L"read-only.txt";
    WriteText(readOnly, "");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--emulation", "--format", "plain"}, {"--emulation", "--format", "json"},
          {"--help"}}) {
        const CliRun run = RunCliWritingTo(m_dir.Path(), args, readOnly, true);
        EXPECT_EQ(run.status, 1) << args.back();
        EXPECT_EQ(run.err.rfind("kestrove-cli: cannot write to standard output: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (UnderWine()) {
            continue;
        }
        const CliRun none = RunCliWritingTo(m_dir.Path(), args, {});
        EXPECT_EQ(none.status, 1) << args.back();
        EXPECT_EQ(none.err,
                  "kestrove-cli: cannot write to standard output: " + SystemErrorText(ERROR_INVALID_HANDLE) + "\n");
    }
    EXPECT_EQ(ReadFile(readOnly), "");
}

// Wine opens Linux's /dev/full through its drive Z: as a device; a write to it fails
// as on a full disk. Windows has no such device.
TEST_F(OutputFileCli, AFullDeviceGivesNoSpaceLeftUnderWineOnly)
{
    if (!UnderWine()) {
        GTEST_SKIP() << "Windows has no device that is always full";
    }
    const CliRun file = Write("Z:\\dev\\full");
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "kestrove-cli: cannot write 'Z:\\dev\\full': " + SystemErrorText(ERROR_DISK_FULL) + "\n");
    const CliRun standard = RunCliWritingTo(m_dir.Path(), {"--emulation", "--format", "plain"}, L"Z:\\dev\\full");
    EXPECT_EQ(standard.status, 1);
    EXPECT_EQ(standard.err, "kestrove-cli: cannot write to standard output: No space left on device\n");
}

}  // namespace
