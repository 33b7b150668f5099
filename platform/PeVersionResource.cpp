/*
 * Finds the version resource in a PE image reached through a byte source and copies its bytes out.
 * FindPeVersionResource walks the DOS header, the NT headers, the optional header's resource data
 * directory and the section table. It then descends the three-level resource directory and reads
 * the data entry it lands on. CReader bounds every read by the source's size, and
 * CResourceDirectory further bounds reads to the mapped section data after the directory's start.
 * A failing source read always becomes ERROR_READ_FAULT; any other failure returns a code chosen
 * for the step that failed.
 */
#include "platform/PeVersionResource.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace sys {

// Succeeds only when all of [offset, offset + size) lies inside the bytes; comparing size with
// size() - offset avoids overflowing offset + size. A zero size at offset == size() succeeds and
// copies nothing.
bool CMemoryByteSource::Read(std::uint64_t offset, void* out, std::size_t size)
{
    if (offset > m_bytes.size() || size > m_bytes.size() - offset) {
        return false;
    }
    // memcpy is skipped for a zero size, so an empty read needs no usable buffer.
    if (size > 0) {
        std::memcpy(out, m_bytes.data() + offset, size);
    }
    return true;
}

namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;         // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kLfanewOffset = 0x3C;
constexpr std::size_t kFileHeaderSize = 24;  // signature and COFF file header
constexpr std::size_t kSectionHeaderSize = 40;
// Index of the resource table among the optional header's data directories, each 8 bytes: an RVA
// and a size.
constexpr std::size_t kResourceDirectoryIndex = 2;
// More sections than any linker writes; a count beyond it is a damaged header.
constexpr std::size_t kMaxSections = 1024;
// Bounds the entries read from one resource directory.
constexpr std::size_t kMaxDirectoryEntries = 4096;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionName = 1;   // VS_VERSION_INFO
// In a directory entry this bit marks the name as a string offset and the target as a
// subdirectory.
constexpr std::uint32_t kHighBit = 0x80000000u;
// A version resource states its length in 16 bits: nothing beyond is ever needed.
constexpr std::uint32_t kMaxVersionSize = 0xFFFF;

// The caller must have two readable bytes at p; Le32 needs four.
std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Outside means the range passes the end of the data. Fault means the source itself failed on an
// in-range request.
enum class ReadStatus { Ok, Outside, Fault };

// Takes the source's size once at construction, and later reads are judged against that size.
class CReader {
public:
    explicit CReader(CByteSource& source) : m_source(source), m_size(source.Size()) {}

    std::uint64_t Size() const { return m_size; }

    // The bounds check comes first, so the source only ever sees requests inside its size.
    ReadStatus Read(std::uint64_t offset, std::uint8_t* out, std::size_t size)
    {
        if (offset > m_size || size > m_size - offset) {
            return ReadStatus::Outside;
        }
        return m_source.Read(offset, out, size) ? ReadStatus::Ok : ReadStatus::Fault;
    }

private:
    CByteSource& m_source;
    std::uint64_t m_size;
};

// For example, a header read past the end of the file gives the caller's ERROR_BAD_EXE_FORMAT,
// while a source failure gives ERROR_READ_FAULT.
DWORD ErrorFor(ReadStatus status, DWORD outside)
{
    return status == ReadStatus::Fault ? ERROR_READ_FAULT : outside;
}

// Taken from a section header at offsets 12, 16 and 20: virtual address, raw data size and raw
// data file offset.
struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// The file offset of [rva, rva + size) when one section holds all of it in its file data,
// and how many bytes of that section's data follow the start.
struct Mapping {
    std::uint64_t offset = 0;
    std::uint64_t available = 0;
};

// The first section whose raw data holds the whole range wins. Example: a section at VA 0x3000
// with raw size 0x400 at file offset 0x1200 maps rva 0x3100, size 16, to offset 0x1300 with 0x300
// available.
std::optional<Mapping> MapRva(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t size)
{
    for (const Section& section : sections) {
        // Skipping sections that start after rva keeps the subtraction below from going negative.
        if (rva < section.virtualAddress) {
            continue;
        }
        const std::uint64_t into = std::uint64_t{rva} - section.virtualAddress;
        // into >= rawSize also rejects sections with no raw data. An RVA beyond a section's raw
        // data is never mapped.
        if (into >= section.rawSize || size > section.rawSize - into) {
            continue;
        }
        return Mapping{std::uint64_t{section.rawOffset} + into, section.rawSize - into};
    }
    return std::nullopt;
}

// The resource directory: a region of the file, read only within its bounds.
class CResourceDirectory {
public:
    CResourceDirectory(CReader& reader, std::uint64_t offset, std::uint64_t size)
        : m_reader(reader), m_offset(offset), m_size(size)
    {
    }

    // Offsets in directory entries count from the directory's start, so they are checked against
    // the region first and against the file afterwards.
    ReadStatus Read(std::uint64_t relative, std::uint8_t* out, std::size_t size)
    {
        if (relative > m_size || size > m_size - relative) {
            return ReadStatus::Outside;
        }
        return m_reader.Read(m_offset + relative, out, size);
    }

private:
    CReader& m_reader;
    std::uint64_t m_offset;
    std::uint64_t m_size;
};

struct DirectoryEntry {
    std::uint32_t name = 0;    // an id, or with the high bit a name string's offset
    std::uint32_t target = 0;  // with the high bit a subdirectory, else a data entry
};

// Reads a 16-byte directory header whose named and id entry counts, at 12 and 14, are summed, then
// that many 8-byte entries. Example: 2 named and 3 id entries give 40 bytes read from relative +
// 16.
DWORD ReadEntries(CResourceDirectory& directory, std::uint32_t relative, std::vector<DirectoryEntry>& entries)
{
    std::uint8_t header[16];
    ReadStatus status = directory.Read(relative, header, sizeof header);
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    const std::size_t count = std::size_t{Le16(header + 12)} + Le16(header + 14);
    // Two 16-bit counts can reach 131070 entries, so the cap bounds the allocation.
    if (count > kMaxDirectoryEntries) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    std::vector<std::uint8_t> raw(count * 8);
    status = directory.Read(std::uint64_t{relative} + sizeof header, raw.data(), raw.size());
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    // Cleared only after both reads succeed; on any error the caller's previous entries remain.
    entries.clear();
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({Le32(&raw[i * 8]), Le32(&raw[i * 8 + 4])});
    }
    return ERROR_SUCCESS;
}

bool IsSubdirectory(const DirectoryEntry& entry)
{
    return (entry.target & kHighBit) != 0;
}

std::uint32_t Relative(const DirectoryEntry& entry)
{
    return entry.target & ~kHighBit;
}

}  // namespace

// Clears resource first and fills it only at the very end, so every failure leaves it empty.
DWORD FindPeVersionResource(CByteSource& source, std::vector<std::uint8_t>& resource)
{
    resource.clear();
    CReader reader(source);

    // DOS header, then the NT headers where it points.
    std::uint8_t dos[kDosHeaderSize];
    ReadStatus status = reader.Read(0, dos, sizeof dos);
    if (status != ReadStatus::Ok || Le16(dos) != kDosMagic) {
        return ErrorFor(status, ERROR_BAD_EXE_FORMAT);
    }
    // e_lfanew, taken as a plain file offset; CReader rejects it if it points past the data.
    const std::uint64_t ntOffset = Le32(dos + kLfanewOffset);
    std::uint8_t fileHeader[kFileHeaderSize];
    status = reader.Read(ntOffset, fileHeader, sizeof fileHeader);
    if (status != ReadStatus::Ok || Le32(fileHeader) != kPeSignature) {
        return ErrorFor(status, ERROR_BAD_EXE_FORMAT);
    }
    // Offsets count from the signature: the section count at 6 and the optional header's size at
    // 20.
    const std::size_t sectionCount = Le16(fileHeader + 6);
    const std::size_t optionalSize = Le16(fileHeader + 20);
    if (sectionCount > kMaxSections) {
        return ERROR_BAD_EXE_FORMAT;
    }

    // The optional header: its magic tells where the data directories start.
    std::vector<std::uint8_t> optional(optionalSize);
    status = reader.Read(ntOffset + kFileHeaderSize, optional.data(), optional.size());
    // A zero optionalSize reads nothing successfully and is then rejected here.
    if (status != ReadStatus::Ok || optionalSize < 2) {
        return ErrorFor(status, ERROR_BAD_EXE_FORMAT);
    }
    std::size_t countOffset = 0;
    // The magic picks where the count of data directories sits: 92 for PE32, 108 for PE32+. The
    // directories follow that count.
    switch (Le16(optional.data())) {
    case kPe32Magic:
        countOffset = 92;
        break;
    case kPe32PlusMagic:
        countOffset = 108;
        break;
    default:
        return ERROR_BAD_EXE_FORMAT;
    }
    const std::size_t directoriesOffset = countOffset + 4;
    const std::size_t entryOffset = directoriesOffset + kResourceDirectoryIndex * 8;
    if (optionalSize < countOffset + 4) {
        return ERROR_BAD_EXE_FORMAT;
    }
    // Too few directories, or a resource entry past the header's end, mean no resources rather
    // than a bad image.
    if (Le32(&optional[countOffset]) <= kResourceDirectoryIndex || optionalSize < entryOffset + 8) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    const std::uint32_t resourceRva = Le32(&optional[entryOffset]);
    if (resourceRva == 0 || sectionCount == 0) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }

    // The section table follows the optional header.
    std::vector<std::uint8_t> table(sectionCount * kSectionHeaderSize);
    // The section table is located by the declared optional header size, not by the size the magic
    // implies.
    status = reader.Read(ntOffset + kFileHeaderSize + optionalSize, table.data(), table.size());
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, ERROR_BAD_EXE_FORMAT);
    }
    std::vector<Section> sections;
    sections.reserve(sectionCount);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* header = &table[i * kSectionHeaderSize];
        sections.push_back({Le32(header + 12), Le32(header + 16), Le32(header + 20)});
    }

    // The resource directory runs from its start to the end of its section's data.
    const std::optional<Mapping> root = MapRva(sections, resourceRva, 16);
    if (!root) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    CResourceDirectory directory(reader, root->offset, root->available);

    // Three levels: type, name, language. Nothing is followed further, so a directory
    // that points back at itself ends the walk.
    std::vector<DirectoryEntry> entries;
    DWORD error = ReadEntries(directory, 0, entries);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // A named entry carries the high bit, so only an id entry can equal 16.
    const auto type = std::find_if(entries.begin(), entries.end(),
                                   [](const DirectoryEntry& entry) { return entry.name == kVersionType; });
    if (type == entries.end()) {
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    if (!IsSubdirectory(*type)) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }

    error = ReadEntries(directory, Relative(*type), entries);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // The standard name id is preferred; failing that, the first subdirectory is used.
    auto name = std::find_if(entries.begin(), entries.end(), [](const DirectoryEntry& entry) {
        return entry.name == kVersionName && IsSubdirectory(entry);
    });
    if (name == entries.end()) {
        name = std::find_if(entries.begin(), entries.end(), IsSubdirectory);
    }
    if (name == entries.end()) {
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }

    error = ReadEntries(directory, Relative(*name), entries);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // The first data entry is taken, whatever its language.
    const auto language =
        std::find_if(entries.begin(), entries.end(), [](const DirectoryEntry& entry) { return !IsSubdirectory(entry); });
    if (language == entries.end()) {
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }

    // The data entry: the resource's address (an RVA, mapped through the sections) and size.
    std::uint8_t dataEntry[16];
    // The data entry's offset also counts from the directory's start.
    status = directory.Read(Relative(*language), dataEntry, sizeof dataEntry);
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    const std::uint32_t dataRva = Le32(dataEntry);
    // A declared size over 0xFFFF is cut, so only the first 0xFFFF bytes are copied.
    const std::uint32_t dataSize = std::min(Le32(dataEntry + 4), kMaxVersionSize);
    if (dataSize == 0) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    // The data is mapped through the sections on its own and need not lie inside the directory
    // region.
    const std::optional<Mapping> data = MapRva(sections, dataRva, dataSize);
    if (!data) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    std::vector<std::uint8_t> bytes(dataSize);
    status = reader.Read(data->offset, bytes.data(), bytes.size());
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    resource = std::move(bytes);
    return ERROR_SUCCESS;
}

// Wraps the span in a CMemoryByteSource, so the same checks and error codes apply to bytes in
// memory.
DWORD FindPeVersionResource(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& resource)
{
    CMemoryByteSource source(file);
    return FindPeVersionResource(source, resource);
}

}  // namespace sys
