// SPDX-License-Identifier: GPL-2.0-or-later
// The version calls of the Linux system answer from the owning package: a dpkg
// database made for files of a scratch directory, and a private rpm database.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileVersionInfo.h"
#include "platform/linux/LinuxSystem.h"
#include "tests/sources/linux/PackageFixtures.h"
#include "text/Utf8.h"

namespace sys {
namespace {

namespace fs = std::filesystem;
using namespace package_fixtures;

// A dpkg database made for files of a scratch directory, and the version calls of a
// system that asks it.
class PackageVersionCalls : public testing::Test {
protected:
    // Copies /bin/true twice and two samples from kPe into bin, then writes a dpkg admin directory
    // whose kesl.list names scanner, tool.exe, plain.exe and a "missing" path that is never
    // created, but not unowned.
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
        // The expected texts take the company from the Maintainer name before the angle bracket,
        // and the description from the first Description line only, without its " long text"
        // continuation.
        WriteText(admin / "status",
                  "Package: kesl\nStatus: install ok installed\nArchitecture: amd64\n"
                  "Maintainer: Kaspersky Lab <support@example.com>\n"
                  "Description: Kaspersky Endpoint Security for Linux\n long text\n");
        // Listing "missing" checks that a package entry alone yields nothing when the file is
        // absent.
        WriteText(admin / "info" / "kesl.list", "/.\n" + (bin / "scanner").string() + "\n" +
                                                    (bin / "tool.exe").string() + "\n" +
                                                    (bin / "plain.exe").string() + "\n" +
                                                    (bin / "missing").string() + "\n");
        // dpkgDirectory points the system at this scratch admin directory, and rpm = false keeps
        // any host rpm database out of the answers.
        PackageSources sources;
        sources.dpkgDirectory = admin.string();
        sources.rpm = false;
        // m_scope routes the sys:: version calls made inside CFileVersionInfo to m_system; it is
        // declared after m_system, so it is destroyed first.
        m_system = std::make_unique<CLinuxSystem>(sources);
        m_scope = std::make_unique<CScopedSystem>(*m_system);
    }

    // Joins both fields as "company / description" so one comparison covers them, and returns "-"
    // when LoadFromFile fails.
    std::string Texts(const char* name)
    {
        CFileVersionInfo info;
        if (!info.LoadFromFile(Utf8ToWide((m_scratch.Path() / "bin" / name).string()).c_str())) {
            return "-";
        }
        return WideToUtf8(info.GetCompanyName()) + " / " + WideToUtf8(info.GetFileDescription());
    }

    // Declared first, so the scratch directory exists before SetUp and is removed only after
    // m_scope and m_system are gone.
    CScratch m_scratch{"package-versions"};
    std::unique_ptr<CLinuxSystem> m_system;
    std::unique_ptr<CScopedSystem> m_scope;
};

TEST_F(PackageVersionCalls, FilesWithoutAResourceAnswerFromTheirPackage)
{
    // The package database is not read at construction; the first lookup in the loop must load it.
    EXPECT_FALSE(m_system->PackagesLoaded());
    // scanner and plain.exe get the package's texts; unowned is not in kesl.list and missing is
    // not on disk, so both load nothing.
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
    // Goes through the raw sys:: calls rather than CFileVersionInfo: size query, fill, then
    // queries into the block.
    const DWORD size = sys::GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<std::uint8_t> data(size);
    ASSERT_TRUE(sys::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    // The Translation value is a 16-bit little-endian language word followed by a code page; the
    // language must be 0x0409, the 0409 in the 040904B0 key queried below.
    EXPECT_EQ(static_cast<const std::uint8_t*>(value)[0] | static_cast<const std::uint8_t*>(value)[1] << 8, 0x0409);
    // Passes if the root query fails or answers with anything other than a 52-byte block.
    EXPECT_FALSE(sys::VerQueryValueW(data.data(), L"\\", &value, &length) && length == 52);
    ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\CompanyName", &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"Kaspersky Lab");
}


// The private rpm database of PackageFixtures.h.
class RpmVersionCalls : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.Path().empty());
        // Comparing with "" makes any text MakeRpmDatabase returns appear in the failure message.
        ASSERT_EQ(MakeRpmDatabase(m_scratch.Path()), "");
    }

    fs::path Base() const { return m_scratch.Path(); }

    CScratch m_scratch{"rpm-version-calls"};
};

TEST_F(RpmVersionCalls, TheVersionCallsAnswerFromIt)
{
    PackageSources sources;
    // With dpkg off and rpmDatabase at root/db under the scratch base, only the private rpm
    // database can answer.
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
