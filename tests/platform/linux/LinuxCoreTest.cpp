// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "sources/linux/system/AccountNames.h"
#include "platform/linux/LinuxCore.h"
#include "platform/linux/LinuxSystem.h"
#include "text/CodePage.h"

namespace {

// Sets an environment variable for a scope and puts the old value back.
class CScopedVariable {
public:
    // Saves any existing value before overwriting it. A null value unsets the variable instead of
    // setting it to empty.
    CScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Restores the saved value, or unsets the name if it did not exist before. Objects are
    // destroyed in reverse order, so several scopes on the same name (as in the language test)
    // unwind step by step back to the original.
    ~CScopedVariable()
    {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class LinuxCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The string returned by setlocale can be overwritten by the next call, so it is copied
        // before switching. C.UTF-8 makes the UTF-8 bytes in the tests widen to the expected
        // characters.
        m_locale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    void TearDown() override { std::setlocale(LC_ALL, m_locale.c_str()); }

    std::string m_locale;
    sys::CLinuxSystem m_system;
};

TEST_F(LinuxCoreTest, EnvironmentVariablesWithTheWin32BufferRules)
{
    CScopedVariable variable("KESTROVE_TEST_VALUE", "caf\xc3\xa9");
    wchar_t buffer[16];
    // "caf\xc3\xa9" is five bytes but four wide characters. On success the count excludes the
    // terminator.
    EXPECT_EQ(m_system.GetEnvironmentVariableW(L"KESTROVE_TEST_VALUE", buffer, 16), 4u);
    EXPECT_EQ(std::wstring(buffer), L"caf\u00e9");
    // Too small: the size needed, terminator included, and the buffer untouched.
    buffer[0] = L'#';
    // Four slots cannot hold four characters plus the terminator, so the call returns 5, the size
    // needed.
    EXPECT_EQ(m_system.GetEnvironmentVariableW(L"KESTROVE_TEST_VALUE", buffer, 4), 5u);
    EXPECT_EQ(buffer[0], L'#');
    // A null buffer with size 0 asks only for the size needed.
    EXPECT_EQ(m_system.GetEnvironmentVariableW(L"KESTROVE_TEST_VALUE", nullptr, 0), 5u);

    m_system.SetLastError(0);
    EXPECT_EQ(m_system.GetEnvironmentVariableW(L"KESTROVE_NO_SUCH_VARIABLE", buffer, 16), 0u);
    EXPECT_EQ(m_system.GetLastError(), ERROR_ENVVAR_NOT_FOUND);
    // A name containing '=' is never found.
    EXPECT_EQ(m_system.GetEnvironmentVariableW(L"A=B", buffer, 16), 0u);
}

TEST_F(LinuxCoreTest, WindowsDirectoryStandsInWhenUnset)
{
    wchar_t buffer[256];
    {
        CScopedVariable unset("windir", nullptr);
        // With windir unset, "/usr" is returned, 4 characters.
        EXPECT_EQ(m_system.GetEnvironmentVariableW(L"windir", buffer, 256), 4u);
        EXPECT_EQ(std::wstring(buffer), L"/usr");
    }
    CScopedVariable set("windir", "/opt/win");
    EXPECT_EQ(m_system.GetEnvironmentVariableW(L"windir", buffer, 256), 8u);
    EXPECT_EQ(std::wstring(buffer), L"/opt/win");
}

TEST_F(LinuxCoreTest, LongPathOfAnExistingPathIsItself)
{
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("kestrove-long-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory.string() + "/\xc3\xa9t\xc3\xa9 dir");
    const std::string ascii = directory.string();
    // The temporary path is widened byte by byte, which is right only for ASCII bytes; the
    // accented part is appended as wide text.
    const std::wstring existing = std::wstring(ascii.begin(), ascii.end()) + L"/\u00e9t\u00e9 dir";

    wchar_t buffer[512];
    EXPECT_EQ(m_system.GetLongPathNameW(existing.c_str(), buffer, 512), existing.size());
    EXPECT_EQ(std::wstring(buffer), existing);
    // When the buffer is too small, the return is the length plus one for the terminator, as for
    // the environment call.
    EXPECT_EQ(m_system.GetLongPathNameW(existing.c_str(), buffer, 3), existing.size() + 1);
    // In place, as the Win32 call allows.
    std::wcscpy(buffer, existing.c_str());
    // Source and destination may be the same buffer.
    EXPECT_EQ(m_system.GetLongPathNameW(buffer, buffer, 512), existing.size());
    EXPECT_EQ(std::wstring(buffer), existing);

    // A short-name-like component under an existing directory does not exist here, so the call
    // fails with ERROR_FILE_NOT_FOUND.
    const std::wstring missing = existing + L"/PROGRA~1";
    EXPECT_EQ(m_system.GetLongPathNameW(missing.c_str(), buffer, 512), 0u);
    EXPECT_EQ(m_system.GetLastError(), ERROR_FILE_NOT_FOUND);
    // A quoted command line with arguments is not a path and gives 0.
    EXPECT_EQ(m_system.GetLongPathNameW(L"\"C:\\Program Files\\x.exe\" -a", buffer, 512), 0u);
    std::filesystem::remove_all(directory);
}

TEST_F(LinuxCoreTest, UserNameWithTheWin32SizeRules)
{
    std::string expected;
    ASSERT_TRUE(sys::CAccountNames().NameOf(::geteuid(), expected));
    if (::geteuid() == 0) {
        expected = "SYSTEM";  // the imitation names root as Windows names its system account
    }
    wchar_t buffer[256];
    DWORD size = 256;
    ASSERT_TRUE(m_system.GetUserNameW(buffer, &size));
    EXPECT_EQ(std::wstring(buffer), std::wstring(expected.begin(), expected.end()));
    // On success the size includes the terminator; for root, "SYSTEM" gives 7.
    EXPECT_EQ(size, expected.size() + 1);

    size = 1;
    // A size of 1 fails, and the size is set to what is needed, terminator included.
    EXPECT_FALSE(m_system.GetUserNameW(buffer, &size));
    EXPECT_EQ(m_system.GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, expected.size() + 1);
}

TEST_F(LinuxCoreTest, VersionIsNtTen)
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(m_system.GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    // A record one byte short of the structure is refused.
    info.dwOSVersionInfoSize = sizeof(info) - 1;
    EXPECT_FALSE(m_system.GetVersionExW(&info));
    EXPECT_EQ(m_system.GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(LinuxCoreTest, LanguageFromTheEnvironmentsLocale)
{
    CScopedVariable messages("LC_MESSAGES", "fr_FR.UTF-8");
    CScopedVariable lang("LANG", "de_DE.UTF-8");
    {
        CScopedVariable all("LC_ALL", nullptr);
        // With LC_ALL unset, LC_MESSAGES (fr_FR) wins over LANG (de_DE); removing LC_MESSAGES
        // falls back to LANG. The order is LC_ALL, then LC_MESSAGES, then LANG.
        EXPECT_EQ(m_system.GetUserDefaultLangID(), 0x040C);
        CScopedVariable noMessages("LC_MESSAGES", nullptr);
        EXPECT_EQ(m_system.GetUserDefaultLangID(), 0x0407);
    }
    CScopedVariable all("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(m_system.GetUserDefaultLangID(), 0x0411);
    // "C" gives a value of its own. The scopes unwind plain, all, lang, messages, restoring each
    // earlier value.
    CScopedVariable plain("LC_ALL", "C");
    EXPECT_EQ(m_system.GetUserDefaultLangID(), 0x0409);
}

TEST_F(LinuxCoreTest, TheProgramItself)
{
    EXPECT_EQ(m_system.GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    const std::wstring commandLine = m_system.GetCommandLineW();
    // On failure only the length is streamed, not the command line text.
    EXPECT_NE(commandLine.find(L"kestrove_linux_tests"), std::wstring::npos) << commandLine.size();
    // Read once: the same text at the same place.
    EXPECT_EQ(m_system.GetCommandLineW(), m_system.GetCommandLineW());
}

}  // namespace
