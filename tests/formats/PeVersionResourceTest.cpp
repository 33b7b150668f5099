// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the version resource in PE files: real images built by a resource compiler
// and a linker, and copies of them damaged in the ways a hostile file could be.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "formats/PeVersionResource.h"
#include "formats/VersionBlock.h"

namespace sys {
namespace {

// A fixture that cannot be opened records a failure and gives an empty vector, so the cases that
// follow fail instead of crashing.
std::vector<std::uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(KESTROVE_TEST_DATA) + "/pe/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value is read little-endian with no bounds check, so the caller must keep offset + 3 inside
// bytes; Le16, Put32 and Put16 below have the same rule.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Where the parts of an image lie, read the plain way for the tests to damage them.
struct Layout {
    std::size_t nt = 0;
    std::size_t optional = 0;
    std::size_t resourceEntry = 0;  // the data directory entry of the resources
    std::size_t sections = 0;
    std::size_t resourceSection = 0;  // its section header
    std::size_t directory = 0;        // file offset of the resource directory
    std::size_t typeEntries = 0;      // the root directory's first entry
    std::size_t nameDirectory = 0;
    std::size_t languageDirectory = 0;
    std::size_t dataEntry = 0;
};

// Walks the headers of an intact fixture to find every offset the damage cases write to. Nothing
// is checked here, so it must only be given an undamaged file.
Layout LayoutOf(const std::vector<std::uint8_t>& file)
{
    Layout layout;
    // The DOS header's e_lfanew field at 0x3C gives the file offset of the "PE\0\0" signature.
    layout.nt = Le32(file, 0x3C);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    layout.optional = layout.nt + 24;
    const bool plus = Le16(file, layout.optional) == 0x20B;
    // The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one
    // (magic 0x20B). Each entry takes 8 bytes, so the resource entry, index 2, is 16 bytes further
    // on.
    layout.resourceEntry = layout.optional + (plus ? 112 : 96) + 16;
    // The section table begins after the optional header, whose size is the 16-bit field at nt +
    // 20.
    layout.sections = layout.optional + Le16(file, layout.nt + 20);
    const std::uint32_t rva = Le32(file, layout.resourceEntry);
    // The section count is the 16-bit field at nt + 6, and each section header takes 40 bytes.
    for (std::size_t i = 0; i < Le16(file, layout.nt + 6); ++i) {
        const std::size_t header = layout.sections + 40 * i;
        const std::uint32_t va = Le32(file, header + 12);
        // A section holds the resource RVA if the RVA lies between its VirtualAddress (+12) and
        // that address plus its SizeOfRawData (+16).
        if (rva >= va && rva < va + Le32(file, header + 16)) {
            layout.resourceSection = header;
            // The file offset is the section's PointerToRawData (+20) plus how far the RVA lies
            // past the section's start.
            layout.directory = Le32(file, header + 20) + (rva - va);
        }
    }
    // A resource directory has a 16-byte header, then 8-byte entries whose second dword is an
    // offset from the root. The high bit of that dword marks a subdirectory and is masked off
    // here.
    layout.typeEntries = layout.directory + 16;
    // The fixtures have one type, one name and one language.
    layout.nameDirectory = layout.directory + (Le32(file, layout.typeEntries + 4) & 0x7FFFFFFF);
    layout.languageDirectory = layout.directory + (Le32(file, layout.nameDirectory + 16 + 4) & 0x7FFFFFFF);
    // The language entry points at a leaf data entry, so its offset has no high bit to clear. The
    // data entry holds the data's RVA at +0 and its size at +4.
    layout.dataEntry = layout.directory + Le32(file, layout.languageDirectory + 16 + 4);
    return layout;
}

std::wstring CompanyName(const std::vector<std::uint8_t>& resource, const std::wstring& table)
{
    const std::optional<VersionValue> value = FindVersionValue(resource, L"\\StringFileInfo\\" + table + L"\\CompanyName");
    return value ? VersionText(resource, *value) : L"<none>";
}

// table and company are nullptr for the cases that do not reach Found. The loop skips to the next
// case before it reads them.
struct FixtureCase {
    const char* file;
    PeLookup error;
    const wchar_t* table;
    const wchar_t* company;
    std::uint32_t fileVersionMS;
};

TEST(PeVersionResourceTest, ReadsTheVersionResourceOfRealImages)
{
    const FixtureCase cases[] = {
        {"english.exe", PeLookup::Found, L"040904b0", L"Example Corp", 0x00010002},
        {"pe32.exe", PeLookup::Found, L"040904b0", L"Example Corp", 0x00010002},
        {"english-german.exe", PeLookup::Found, L"040704E4", L"Beispiel GmbH", 0x00020000},
        {"german-british.exe", PeLookup::Found, L"080904b0", L"Example Ltd", 0x00030001},
        {"german-french.exe", PeLookup::Found, L"040c04b0", L"Exemple SA", 0x00040000},
        {"french.exe", PeLookup::Found, L"040c04b0", L"Exemple SA", 0x00050000},
        {"neutral.dll", PeLookup::Found, L"000004b0", L"Example Corp", 0x00060001},
        {"no-translation.exe", PeLookup::Found, L"040904b0", L"Example Corp", 0x00070000},
        {"no-version.exe", PeLookup::NoVersionResource, nullptr, nullptr, 0},
        {"plain.exe", PeLookup::NoResources, nullptr, nullptr, 0},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::uint8_t> file = ReadFixture(c.file);
        // The output starts with bytes in it, so a failed lookup must empty it rather than leave
        // it untouched.
        std::vector<std::uint8_t> resource{1, 2, 3};
        ASSERT_EQ(FindPeVersionResource(file, resource), c.error);
        if (c.error != PeLookup::Found) {
            EXPECT_TRUE(resource.empty());
            continue;
        }
        ASSERT_GT(VersionDataSize(resource), 0u);
        EXPECT_EQ(CompanyName(resource, c.table), c.company);
        const std::optional<VersionValue> root = FindVersionValue(resource, L"\\");
        ASSERT_TRUE(root);
        ASSERT_EQ(root->size, kFixedFileInfoSize);
        // A VS_FIXEDFILEINFO begins with its signature. Its dwFileVersionMS, checked next, comes 8
        // bytes in, after the 4-byte struct version.
        EXPECT_EQ(Le32(resource, root->offset), kFixedFileInfoSignature);
        EXPECT_EQ(Le32(resource, root->offset + 8), c.fileVersionMS);
    }
}

TEST(PeVersionResourceTest, TextFromTheCompilersCodePageArrivesAsUnicode)
{
    std::vector<std::uint8_t> resource;
    ASSERT_EQ(FindPeVersionResource(ReadFixture("english-german.exe"), resource), PeLookup::Found);
    const std::optional<VersionValue> value = FindVersionValue(resource, L"\\StringFileInfo\\040704e4\\FileDescription");
    ASSERT_TRUE(value);
    EXPECT_EQ(VersionText(resource, *value), L"Sicherungsdienst f\x00FCr Dateien");
    const std::optional<VersionValue> translation = FindVersionValue(resource, L"\\VarFileInfo\\Translation");
    ASSERT_TRUE(translation);
    // The Translation value is compared byte for byte with two entries, English (US) and German,
    // each with code page 1252.
    EXPECT_EQ(std::vector<std::uint8_t>(resource.begin() + static_cast<std::ptrdiff_t>(translation->offset),
                                        resource.begin() + static_cast<std::ptrdiff_t>(translation->offset + translation->size)),
              TranslationBytes({{0x0409, 1252}, {0x0407, 1252}}));
}

TEST(PeVersionResourceTest, OtherFilesHaveNone)
{
    // The start of a 64-bit ELF file, a text, a lone "MZ" and nothing at all.
    std::vector<std::uint8_t> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    // The ELF header is padded with zeros to 64 bytes, so the file is big enough to reach the
    // e_lfanew offset 0x3C yet is still not a PE file.
    elf.resize(64, 0);
    const std::vector<std::vector<std::uint8_t>> files = {
        elf, {'h', 'e', 'l', 'l', 'o'}, {'M', 'Z'}, {}, std::vector<std::uint8_t>(4096, 0)};
    for (const std::vector<std::uint8_t>& file : files) {
        std::vector<std::uint8_t> resource;
        EXPECT_EQ(FindPeVersionResource(file, resource), PeLookup::NotPe);
        EXPECT_TRUE(resource.empty());
    }
}

TEST(PeVersionResourceTest, EveryTruncationGivesNothingOrTheWholeResource)
{
    for (const char* name : {"english.exe", "pe32.exe", "neutral.dll"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> file = ReadFixture(name);
        std::vector<std::uint8_t> whole;
        ASSERT_EQ(FindPeVersionResource(file, whole), PeLookup::Found);
        // Every prefix shorter than the whole file is tried through the span overload. Each must
        // give either the exact resource or an empty output, never a partial one.
        for (std::size_t size = 0; size < file.size(); ++size) {
            std::vector<std::uint8_t> resource;
            const PeLookup error =
                FindPeVersionResource(std::span<const std::uint8_t>(file.data(), size), resource);
            if (error == PeLookup::Found) {
                EXPECT_EQ(resource, whole) << size;
            } else {
                EXPECT_TRUE(resource.empty()) << size;
            }
        }
    }
}

struct DamageCase {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&, const Layout&)> damage;
    PeLookup error;
};

TEST(PeVersionResourceTest, DamagedHeadersAndDirectoriesAreRefused)
{
    // Offsets used by the damage: nt + 6 is the section count, nt + 20 the optional header size,
    // resourceEntry - 20 the data directory count, directory + 14 the id entry count, section + 16
    // the raw size and + 20 the raw data offset. Setting the optional header size to resourceEntry
    // - 16 - optional leaves room for no directories at all. Setting the section count to 1000
    // needs 40000 bytes of section headers.
    const DamageCase cases[] = {
        {"DOS magic", [](auto& f, const Layout&) { f[0] = 'X'; }, PeLookup::NotPe},
        {"NT headers past the end", [](auto& f, const Layout&) { Put32(f, 0x3C, 0xFFFFFFF0u); }, PeLookup::NotPe},
        {"NT headers at the very end", [](auto& f, const Layout&) { Put32(f, 0x3C, static_cast<std::uint32_t>(f.size() - 4)); },
         PeLookup::NotPe},
        {"PE signature", [](auto& f, const Layout& l) { f[l.nt + 1] = 'F'; }, PeLookup::NotPe},
        {"optional header magic", [](auto& f, const Layout& l) { Put16(f, l.optional, 0x107); }, PeLookup::NotPe},
        {"optional header too short for its directories", [](auto& f, const Layout& l) { Put16(f, l.nt + 20, static_cast<std::uint16_t>(l.resourceEntry - 16 - l.optional)); },
         PeLookup::NoResources},
        {"optional header size past the end", [](auto& f, const Layout& l) { Put16(f, l.nt + 20, 0xFFFF); },
         PeLookup::NotPe},
        {"too few data directories",
         [](auto& f, const Layout& l) { Put32(f, l.resourceEntry - 16 - 4, 2); }, PeLookup::NoResources},
        {"no resource directory", [](auto& f, const Layout& l) { Put32(f, l.resourceEntry, 0); },
         PeLookup::NoResources},
        {"resource directory outside every section", [](auto& f, const Layout& l) { Put32(f, l.resourceEntry, 0xFFFFFFF8u); },
         PeLookup::NoResources},
        {"more sections than the file holds", [](auto& f, const Layout& l) { Put16(f, l.nt + 6, 1000); },
         PeLookup::NotPe},
        {"a section count beyond any linker", [](auto& f, const Layout& l) { Put16(f, l.nt + 6, 0xFFFF); },
         PeLookup::NotPe},
        {"section data at the end of the address space",
         [](auto& f, const Layout& l) { Put32(f, l.resourceSection + 20, 0xFFFFFFF0u); }, PeLookup::NoResources},
        {"section data size overflowing",
         [](auto& f, const Layout& l) {
             // A raw size of 0xFFFFFFFF added to a raw data offset of 0xFFFFFF00 wraps past 32
             // bits. The end of the section must not wrap round to a small value that looks valid.
             Put32(f, l.resourceSection + 16, 0xFFFFFFFFu);
             Put32(f, l.resourceSection + 20, 0xFFFFFF00u);
         },
         PeLookup::NoResources},
        {"huge entry count", [](auto& f, const Layout& l) { Put16(f, l.directory + 14, 0xFFFF); },
         PeLookup::NoResources},
        {"entries past the section", [](auto& f, const Layout& l) { Put16(f, l.directory + 14, 4000); },
         PeLookup::NoResources},
        {"type is a leaf", [](auto& f, const Layout& l) { Put32(f, l.typeEntries + 4, Le32(f, l.typeEntries + 4) & 0x7FFFFFFF); },
         PeLookup::NoResources},
        {"type directory past the section", [](auto& f, const Layout& l) { Put32(f, l.typeEntries + 4, 0xFFFFFFF0u); },
         PeLookup::NoResources},
        {"name directory points back at the root", [](auto& f, const Layout& l) { Put32(f, l.typeEntries + 4, 0x80000000u); },
         PeLookup::NoVersionResource},
        {"language directory points back at itself",
         [](auto& f, const Layout& l) {
             // The name directory's first entry is at +16, and its offset dword at +20 is made to
             // point at the name directory itself. The lookup must stop and answer
             // NoVersionResource instead of following the loop for ever.
             Put32(f, l.nameDirectory + 20, 0x80000000u | static_cast<std::uint32_t>(l.nameDirectory - l.directory));
         },
         PeLookup::NoVersionResource},
        {"data entry past the section",
         [](auto& f, const Layout& l) { Put32(f, l.languageDirectory + 20, 0x7FFFFFF0u); }, PeLookup::NoResources},
        {"data outside every section", [](auto& f, const Layout& l) { Put32(f, l.dataEntry, 0xFFFFFF00u); },
         PeLookup::NoResources},
        {"data size zero", [](auto& f, const Layout& l) { Put32(f, l.dataEntry + 4, 0); }, PeLookup::NoResources},
        {"data running past its section into the rest of the file",
         [](auto& f, const Layout& l) {
             // 4096 zero bytes are added so the over-long data still lies inside the file. This
             // shows the bound is the section, not the file size.
             f.resize(f.size() + 4096, 0);
             // The data starts after the directory inside the section. A size equal to the whole
             // raw size therefore ends past the section.
             Put32(f, l.dataEntry + 4, Le32(f, l.resourceSection + 16));
         },
         PeLookup::NoResources},
        {"data size beyond its section", [](auto& f, const Layout& l) { Put32(f, l.dataEntry + 4, 0x00800000u); },
         PeLookup::NoResources},
    };
    for (const char* name : {"english.exe", "pe32.exe"}) {
        const std::vector<std::uint8_t> good = ReadFixture(name);
        const Layout layout = LayoutOf(good);
        // A zero directory means no section held the resource RVA, and then every offset in the
        // layout would be meaningless.
        ASSERT_GT(layout.directory, 0u) << name;
        for (const DamageCase& c : cases) {
            SCOPED_TRACE(testing::Message() << name << ": " << c.what);
            // Each case damages a fresh copy of the good file, so damage never carries over from
            // one case to the next. The layout is always the one read from the undamaged file.
            std::vector<std::uint8_t> file = good;
            c.damage(file, layout);
            std::vector<std::uint8_t> resource{9};
            EXPECT_EQ(FindPeVersionResource(file, resource), c.error);
            EXPECT_TRUE(resource.empty());
        }
    }
}

TEST(PeVersionResourceTest, AnOversizedDataEntryReadsNoMoreThanAVersionBlockCanHold)
{
    // A data size beyond 64 KiB is cut to what a 16-bit length can describe; the image's
    // section is made large enough to hold that much.
    std::vector<std::uint8_t> file = ReadFixture("english.exe");
    const Layout layout = LayoutOf(file);
    std::vector<std::uint8_t> whole;
    ASSERT_EQ(FindPeVersionResource(file, whole), PeLookup::Found);
    // This is the section's PointerToRawData. Growing the file to that offset plus 0x20000, and
    // setting the raw size to 0x20000, lets the section hold all of a data size cut to 0xFFFF.
    const std::size_t rawEnd = Le32(file, layout.resourceSection + 20);
    file.resize(rawEnd + 0x20000, 0);
    Put32(file, layout.resourceSection + 16, 0x20000);
    Put32(file, layout.dataEntry + 4, 0x7FFFFFFF);
    std::vector<std::uint8_t> resource;
    ASSERT_EQ(FindPeVersionResource(file, resource), PeLookup::Found);
    // 0xFFFF is the largest wLength a version block's 16-bit length can state, so the read stops
    // there and not at 0x7FFFFFFF.
    EXPECT_EQ(resource.size(), 0xFFFFu);
    // The first bytes read match the resource read from the intact file. The root's own length
    // keeps the lookup inside those bytes, so CompanyName is still found.
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), resource.begin()));
    EXPECT_EQ(CompanyName(resource, L"040904b0"), L"Example Corp");
}

// A file much larger than its headers and resource, counting what is read of it.
class CCountingSource : public CByteSource {
public:
    CCountingSource(std::vector<std::uint8_t> head, std::uint64_t size) : m_head(std::move(head)), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    // The byte and call counters go up before the failure check, so failed reads are counted too.
    // Bytes past the stored head read as zeros, which lets Size() claim a far larger file.
    bool Read(std::uint64_t offset, void* out, std::size_t size) override
    {
        m_bytesRead += size;
        ++m_reads;
        // m_failAt of 0 never fails. Any other value makes that read, and every one after it,
        // fail.
        if (m_failAt != 0 && m_reads >= m_failAt) {
            return false;
        }
        auto* bytes = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = offset + i < m_head.size() ? m_head[offset + i] : 0;
        }
        return true;
    }

    std::uint64_t m_bytesRead = 0;
    int m_reads = 0;
    int m_failAt = 0;

private:
    std::vector<std::uint8_t> m_head;
    std::uint64_t m_size;
};

TEST(PeVersionResourceTest, ReadsOnlyHeadersDirectoryAndResourceOfALargeFile)
{
    CCountingSource source(ReadFixture("english.exe"), std::uint64_t{1} << 30);
    std::vector<std::uint8_t> resource;
    ASSERT_EQ(FindPeVersionResource(source, resource), PeLookup::Found);
    EXPECT_EQ(CompanyName(resource, L"040904b0"), L"Example Corp");
    // The source claims 1 GiB, so reading fewer than 4096 bytes shows that only the headers, the
    // directory and the resource are fetched.
    EXPECT_LT(source.m_bytesRead, 4096u);
}

TEST(PeVersionResourceTest, AFailingReadIsAReadFaultAtEveryStep)
{
    const std::vector<std::uint8_t> file = ReadFixture("english.exe");
    // The probe counts the reads of a successful lookup. The loop then fails each of those reads
    // in turn.
    CCountingSource probe(file, file.size());
    std::vector<std::uint8_t> resource;
    ASSERT_EQ(FindPeVersionResource(probe, resource), PeLookup::Found);
    ASSERT_GT(probe.m_reads, 3);
    // resource still holds the probe's result on the first pass, so each failing lookup must empty
    // an output that was full.
    for (int failAt = 1; failAt <= probe.m_reads; ++failAt) {
        CCountingSource source(file, file.size());
        source.m_failAt = failAt;
        EXPECT_EQ(FindPeVersionResource(source, resource), PeLookup::ReadFault) << failAt;
        EXPECT_TRUE(resource.empty());
    }
}

}  // namespace
}  // namespace sys
