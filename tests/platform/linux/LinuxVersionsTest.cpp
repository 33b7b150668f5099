// SPDX-License-Identifier: GPL-2.0-or-later
// The version calls of the Linux system on real files: the PE fixtures, files of other
// kinds, files that cannot be read, and the per-file cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "text/Utf8.h"
#include "formats/VersionBlock.h"
#include "platform/linux/LinuxSystem.h"

namespace sys {
namespace {

namespace fs = std::filesystem;

// Runs the Linux system's version calls against the PE fixtures and against copies, links, pipes
// and unreadable files made in a temporary directory. Every test goes through the fixture, whose
// CLinuxSystem has no package sources and a clock that the test moves by hand, so each answer
// comes from the file's own resource. Fetch makes the engine's two calls in order: it asks for the
// size, then fills a buffer of exactly that size. The cache tests read VersionParseCount before
// and after fetches to tell a fresh parse from a remembered answer.
const fs::path kFixtures = fs::path(KESTROVE_TEST_DATA) / "pe";

// path.string() gives the name's bytes as stored, and these are decoded as UTF-8, so non-ASCII
// names reach the wide calls intact.
std::wstring Wide(const fs::path& path)
{
    return Utf8ToWide(path.string());
}

// A scratch directory, removed with everything in it.
class CScratchDirectory {
public:
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern holds the created name
    // afterwards; a failure is recorded as a test failure but does not stop construction.
    CScratchDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "kestrove-versions-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    // The error_code overload keeps a failed cleanup from throwing out of a destructor.
    ~CScratchDirectory()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // Copies are refused because two owners would both remove the same directory.
    CScratchDirectory(const CScratchDirectory&) = delete;
    CScratchDirectory& operator=(const CScratchDirectory&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The file is read in binary mode; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// trunc matters when a file is rewritten: no tail of the old content can survive a shorter write.
void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Access and modification times are both set to whole seconds, so a test controls the modification
// time exactly. ASSERT_EQ in a void helper ends only this helper, not the calling test.
void SetModified(const fs::path& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class LinuxVersionsTest : public testing::Test {
protected:
    // The version data of a file as the engine fetches it; empty when there is none.
    std::vector<std::uint8_t> Fetch(const std::wstring& path, DWORD* error = nullptr)
    {
        // The last error is cleared so that an error read after a zero size comes from this call
        // alone.
        sys::SetLastError(ERROR_SUCCESS);
        const DWORD size = sys::GetFileVersionInfoSizeW(path.c_str(), nullptr);
        if (error != nullptr) {
            *error = size == 0 ? sys::GetLastError() : ERROR_SUCCESS;
        }
        std::vector<std::uint8_t> data(size);
        // A zero size means there is no version data, and the empty vector is returned without the
        // second call.
        if (size > 0) {
            EXPECT_TRUE(sys::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
        }
        return data;
    }

    static std::wstring Text(const std::vector<std::uint8_t>& data, const std::wstring& path)
    {
        LPVOID value = nullptr;
        UINT length = 0;
        if (!sys::VerQueryValueW(data.data(), path.c_str(), &value, &length)) {
            return L"<none>";
        }
        return static_cast<const wchar_t*>(value);
    }

    // Files' own resources only: the package databases would answer for /bin/true.
    std::uint64_t m_now = 5000;  // the version answers' clock, in milliseconds
    // The lambda captures this, so every version answer reads the current m_now; a test moves the
    // clock by adding to m_now.
    CLinuxSystem m_system{PackageSources::None(), [this] { return m_now; }};
    // m_scope is declared after m_system, so it is built after it and destroyed before it; while
    // it lives, the sys:: calls answer from m_system, as the parse counts show.
    CScopedSystem m_scope{m_system};
};

// table is the name of the StringFileInfo block, and its letter case differs between fixtures
// (pe32.exe's is upper case).
struct FixtureCase {
    const char* file;
    const wchar_t* table;
    const wchar_t* company;
    const wchar_t* description;
};

TEST_F(LinuxVersionsTest, ReadsTheVersionResourceOfPeFiles)
{
    const FixtureCase cases[] = {
        {"english.exe", L"040904b0", L"Example Corp", L"Example tool"},
        {"pe32.exe", L"040904B0", L"Example Corp", L"Example tool"},
        {"english-german.exe", L"040704e4", L"Beispiel GmbH", L"Sicherungsdienst f\x00FCr Dateien"},
        {"german-british.exe", L"080904b0", L"Example Ltd", L"Virus protection"},
        {"neutral.dll", L"000004B0", L"Example Corp", L"Scanner library"},
        {"french.exe", L"040c04b0", L"Exemple SA", L"<none>"},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> data = Fetch(Wide(kFixtures / c.file));
        ASSERT_FALSE(data.empty());
        // Each query path has the form \StringFileInfo\<table>\<name>.
        const std::wstring prefix = std::wstring(L"\\StringFileInfo\\") + c.table + L"\\";
        EXPECT_EQ(Text(data, prefix + L"CompanyName"), c.company);
        EXPECT_EQ(Text(data, prefix + L"FileDescription"), c.description);
        LPVOID value = nullptr;
        UINT length = 0;
        // The root query "\" gives the fixed block, and 52 is sizeof(VS_FIXEDFILEINFO).
        ASSERT_TRUE(sys::VerQueryValueW(data.data(), L"\\", &value, &length));
        EXPECT_EQ(length, 52u);
        VS_FIXEDFILEINFO info;
        // The block is copied out, so no alignment of the byte buffer is assumed.
        std::memcpy(&info, value, sizeof info);
        EXPECT_EQ(info.dwSignature, kFixedFileInfoSignature);
    }
}

TEST_F(LinuxVersionsTest, FilesWithoutAVersionResourceSayWhy)
{
    CScratchDirectory scratch;
    const std::vector<std::uint8_t> english = ReadAll(kFixtures / "english.exe");
    // Only the first 3600 bytes of a valid image are kept, and the table below expects this to
    // give ERROR_RESOURCE_DATA_NOT_FOUND.
    WriteAll(scratch.Path() / "truncated.exe", std::vector<std::uint8_t>(english.begin(), english.begin() + 3600));
    // Opening a FIFO for reading would block until a writer appears, and the case below expects an
    // answer without that wait.
    ASSERT_EQ(::mkfifo((scratch.Path() / "pipe").c_str(), 0600), 0);

    struct Case {
        fs::path path;
        DWORD error;
    };
    // A name below a regular file gives PATH_NOT_FOUND, a directory gives ACCESS_DENIED, ELF and
    // text files give BAD_EXE_FORMAT, and the empty path gives FILE_NOT_FOUND.
    const Case cases[] = {
        {kFixtures / "missing.exe", ERROR_FILE_NOT_FOUND},
        {kFixtures / "english.rc" / "below-a-file.exe", ERROR_PATH_NOT_FOUND},
        {kFixtures, ERROR_ACCESS_DENIED},
        {"/bin/true", ERROR_BAD_EXE_FORMAT},
        {kFixtures / "english.rc", ERROR_BAD_EXE_FORMAT},
        {kFixtures / "plain.exe", ERROR_RESOURCE_DATA_NOT_FOUND},
        {kFixtures / "no-version.exe", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {scratch.Path() / "truncated.exe", ERROR_RESOURCE_DATA_NOT_FOUND},
        {scratch.Path() / "pipe", ERROR_BAD_EXE_FORMAT},  // and no wait for a writer
        {"", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        DWORD error = 0;
        EXPECT_TRUE(Fetch(Wide(c.path), &error).empty());
        EXPECT_EQ(error, c.error);
        // The direct call with a 256-byte buffer must fail with the same error as the size call,
        // so both entry points reach the same verdict.
        std::vector<std::uint8_t> data(256);
        EXPECT_FALSE(sys::GetFileVersionInfoW(Wide(c.path).c_str(), 0, 256, data.data()));
        EXPECT_EQ(sys::GetLastError(), c.error);
    }
}

TEST_F(LinuxVersionsTest, AFileTheUserMayNotReadIsAccessDenied)
{
    // The superuser bypasses permission bits, so the open would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    CScratchDirectory scratch;
    const fs::path locked = scratch.Path() / "locked.exe";
    fs::copy_file(kFixtures / "english.exe", locked);
    // With no permission bits at all, the open fails and the call must report ERROR_ACCESS_DENIED.
    fs::permissions(locked, fs::perms::none);
    DWORD error = 0;
    EXPECT_TRUE(Fetch(Wide(locked), &error).empty());
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
}

TEST_F(LinuxVersionsTest, NonAsciiPathsAndLargeSparseFiles)
{
    CScratchDirectory scratch;
    // The name contains multi-byte UTF-8 sequences, which must survive the trip through Wide and
    // back into a native path.
    const fs::path copy = scratch.Path() / "Pr\xC3\xBC" "fung \xE6\x97\xA5\xE6\x9C\xAC.exe";
    fs::copy_file(kFixtures / "english.exe", copy);
    EXPECT_EQ(Text(Fetch(Wide(copy)), L"\\StringFileInfo\\040904b0\\CompanyName"), L"Example Corp");

    // A gigabyte of holes after the image: only the headers and the resource are read.
    const fs::path large = scratch.Path() / "large.exe";
    fs::copy_file(kFixtures / "neutral.dll", large);
    // 1 << 30 is 1073741824 bytes; the file grows by holes after the copied image.
    fs::resize_file(large, std::uintmax_t{1} << 30);
    // The table is written here in lower case, while neutral.dll's block name is upper case, so
    // the query matches block names regardless of case.
    EXPECT_EQ(Text(Fetch(Wide(large)), L"\\StringFileInfo\\000004b0\\FileDescription"), L"Scanner library");
}

TEST_F(LinuxVersionsTest, TheSameFileIsParsedOnceWhateverItsPath)
{
    CScratchDirectory scratch;
    const fs::path file = scratch.Path() / "tool.exe";
    fs::copy_file(kFixtures / "english-german.exe", file);
    const fs::path link = scratch.Path() / "link.exe";
    // The hard link shares the file's inode under another name. The count staying at before + 1
    // over three rounds of both paths shows that the cache is keyed by the file, not by the path.
    fs::create_hard_link(file, link);
    const std::size_t before = m_system.VersionParseCount();

    const std::vector<std::uint8_t> first = Fetch(Wide(file));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(m_system.VersionParseCount(), before + 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Fetch(Wide(file)), first);
        EXPECT_EQ(Fetch(Wide(link)), first);
    }
    EXPECT_EQ(m_system.VersionParseCount(), before + 1);

    // Files without a resource are remembered too: the ELF libraries of every process.
    DWORD error = 0;
    // The second fetch of /bin/true must not parse again: two fetches of a file without a resource
    // add only one parse, bringing the count to before + 2.
    Fetch(L"/bin/true", &error);
    Fetch(L"/bin/true", &error);
    EXPECT_EQ(error, ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(m_system.VersionParseCount(), before + 2);
}

TEST_F(LinuxVersionsTest, AChangedFileIsReadAgain)
{
    CScratchDirectory scratch;
    const fs::path file = scratch.Path() / "tool.exe";
    fs::copy_file(kFixtures / "german-british.exe", file);
    // A fixed time is set first so the rewrite can be given a different one.
    SetModified(file, 1'000'000'000);
    const std::wstring british = L"\\StringFileInfo\\080904b0\\CompanyName";
    const std::wstring french = L"\\StringFileInfo\\040c04b0\\CompanyName";
    EXPECT_EQ(Text(Fetch(Wide(file)), british), L"Example Ltd");
    const std::size_t parsed = m_system.VersionParseCount();

    // Same size and inode, other content: the modification time tells them apart,
    // once the moment in which an answer for the path stands is over.
    const std::vector<std::uint8_t> other = ReadAll(kFixtures / "german-french.exe");
    // WriteAll rewrites the same inode, and the equal size leaves the modification time as the
    // only difference.
    ASSERT_EQ(other.size(), fs::file_size(file));
    WriteAll(file, other);
    SetModified(file, 1'000'000'001);
    // m_now goes from 5000 to 5000 + kMomentMilliseconds, which is still inside the moment of the
    // first answer, so the old answer stands without a parse.
    m_now += CLinuxVersions::kMomentMilliseconds;
    EXPECT_EQ(Text(Fetch(Wide(file)), british), L"Example Ltd");
    EXPECT_EQ(m_system.VersionParseCount(), parsed);
    // At 5001 + kMomentMilliseconds the moment is over, the changed time is seen, and the file is
    // parsed again.
    m_now += 1;
    const std::vector<std::uint8_t> data = Fetch(Wide(file));
    EXPECT_EQ(Text(data, french), L"Exemple SA");
    EXPECT_EQ(Text(data, british), L"<none>");
    EXPECT_EQ(m_system.VersionParseCount(), parsed + 1);

    // Touching it alone is a change as well.
    SetModified(file, 1'000'000'002);
    m_now += CLinuxVersions::kMomentMilliseconds + 1;
    EXPECT_EQ(Text(Fetch(Wide(file)), french), L"Exemple SA");
    EXPECT_EQ(m_system.VersionParseCount(), parsed + 2);
}

}  // namespace
}  // namespace sys
