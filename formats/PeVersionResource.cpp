// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/PeVersionResource.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "text/LittleEndian.h"

namespace sys {

bool CMemoryByteSource::Read(std::uint64_t offset, void* out, std::size_t size)
{
    if (offset > m_bytes.size() || size > m_bytes.size() - offset) {
        return false;
    }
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

// The DOS header, and where in it the NT headers' offset is.
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kLfanewOffset = 0x3C;
// The PE signature and the COFF file header that follows it.
constexpr std::size_t kFileHeaderSize = 24;
constexpr std::size_t kSectionCountOffset = 6;
constexpr std::size_t kOptionalHeaderSizeOffset = 20;
// The optional header: its magic first; the count of data directories, then the
// directories, at an offset that depends on the magic (the image base and the stack
// and heap sizes of PE32+ are 64 bits wide).
constexpr std::size_t kPe32DirectoryCountOffset = 92;
constexpr std::size_t kPe32PlusDirectoryCountOffset = 108;
constexpr std::size_t kDirectoryCountSize = 4;
constexpr std::size_t kDataDirectorySize = 8;  // address and size
constexpr std::size_t kResourceDirectoryIndex = 2;
// A section header: its address in the image, and its data in the file.
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSectionVirtualAddressOffset = 12;
constexpr std::size_t kSectionRawSizeOffset = 16;
constexpr std::size_t kSectionRawOffsetOffset = 20;
// A resource directory: a header with the counts of its named and its numbered
// entries, then the entries, each a name or id and a target.
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kNamedEntryCountOffset = 12;
constexpr std::size_t kIdEntryCountOffset = 14;
constexpr std::size_t kDirectoryEntrySize = 8;
// A resource data entry: the data's address in the image and its size, then its
// code page and a reserved word.
constexpr std::size_t kDataEntrySize = 16;
constexpr std::size_t kDataAddressOffset = 0;
constexpr std::size_t kDataSizeOffset = 4;

// More sections than any linker writes; a count beyond it is a damaged header.
constexpr std::size_t kMaxSections = 1024;
// Bounds the entries read from one resource directory.
constexpr std::size_t kMaxDirectoryEntries = 4096;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionName = 1;   // VS_VERSION_INFO
constexpr std::uint32_t kHighBit = 0x80000000u;
// A version resource states its length in 16 bits: nothing beyond is ever needed.
constexpr std::uint32_t kMaxVersionSize = 0xFFFF;

enum class ReadStatus { Ok, Outside, Fault };

class CReader {
public:
    explicit CReader(CByteSource& source) : m_source(source), m_size(source.Size()) {}

    std::uint64_t Size() const { return m_size; }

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

PeLookup ErrorFor(ReadStatus status, PeLookup outside)
{
    return status == ReadStatus::Fault ? PeLookup::ReadFault : outside;
}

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

std::optional<Mapping> MapRva(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t size)
{
    for (const Section& section : sections) {
        if (rva < section.virtualAddress) {
            continue;
        }
        const std::uint64_t into = std::uint64_t{rva} - section.virtualAddress;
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

PeLookup ReadEntries(CResourceDirectory& directory, std::uint32_t relative, std::vector<DirectoryEntry>& entries)
{
    std::uint8_t header[kDirectoryHeaderSize];
    ReadStatus status = directory.Read(relative, header, sizeof header);
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, PeLookup::NoResources);
    }
    const std::size_t count =
        std::size_t{ReadLe16(header + kNamedEntryCountOffset)} + ReadLe16(header + kIdEntryCountOffset);
    if (count > kMaxDirectoryEntries) {
        return PeLookup::NoResources;
    }
    std::vector<std::uint8_t> raw(count * kDirectoryEntrySize);
    status = directory.Read(std::uint64_t{relative} + sizeof header, raw.data(), raw.size());
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, PeLookup::NoResources);
    }
    entries.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = &raw[i * kDirectoryEntrySize];
        entries.push_back({ReadLe32(entry), ReadLe32(entry + 4)});
    }
    return PeLookup::Found;
}

bool IsSubdirectory(const DirectoryEntry& entry)
{
    return (entry.target & kHighBit) != 0;
}

std::uint32_t Relative(const DirectoryEntry& entry)
{
    return entry.target & ~kHighBit;
}

// What the headers tell: where the section table is, how many sections it holds, and
// the address of the resource directory.
struct PeHeaders {
    std::uint64_t sectionTableOffset = 0;
    std::size_t sectionCount = 0;
    std::uint32_t resourceAddress = 0;
};

// The DOS header, the NT headers it points at, and the resource entry of the optional
// header's data directories.
PeLookup ReadHeaders(CReader& reader, PeHeaders& headers)
{
    std::uint8_t dos[kDosHeaderSize];
    ReadStatus status = reader.Read(0, dos, sizeof dos);
    if (status != ReadStatus::Ok || ReadLe16(dos) != kDosMagic) {
        return ErrorFor(status, PeLookup::NotPe);
    }
    const std::uint64_t ntOffset = ReadLe32(dos + kLfanewOffset);
    std::uint8_t fileHeader[kFileHeaderSize];
    status = reader.Read(ntOffset, fileHeader, sizeof fileHeader);
    if (status != ReadStatus::Ok || ReadLe32(fileHeader) != kPeSignature) {
        return ErrorFor(status, PeLookup::NotPe);
    }
    const std::size_t sectionCount = ReadLe16(fileHeader + kSectionCountOffset);
    const std::size_t optionalSize = ReadLe16(fileHeader + kOptionalHeaderSizeOffset);
    if (sectionCount > kMaxSections) {
        return PeLookup::NotPe;
    }

    std::vector<std::uint8_t> optional(optionalSize);
    status = reader.Read(ntOffset + kFileHeaderSize, optional.data(), optional.size());
    if (status != ReadStatus::Ok || optionalSize < 2) {
        return ErrorFor(status, PeLookup::NotPe);
    }
    std::size_t countOffset = 0;
    switch (ReadLe16(optional.data())) {
    case kPe32Magic:
        countOffset = kPe32DirectoryCountOffset;
        break;
    case kPe32PlusMagic:
        countOffset = kPe32PlusDirectoryCountOffset;
        break;
    default:
        return PeLookup::NotPe;
    }
    const std::size_t resourceEntryOffset =
        countOffset + kDirectoryCountSize + kResourceDirectoryIndex * kDataDirectorySize;
    if (optionalSize < countOffset + kDirectoryCountSize) {
        return PeLookup::NotPe;
    }
    if (ReadLe32(&optional[countOffset]) <= kResourceDirectoryIndex ||
        optionalSize < resourceEntryOffset + kDataDirectorySize) {
        return PeLookup::NoResources;
    }
    headers.resourceAddress = ReadLe32(&optional[resourceEntryOffset]);
    if (headers.resourceAddress == 0 || sectionCount == 0) {
        return PeLookup::NoResources;
    }
    headers.sectionTableOffset = ntOffset + kFileHeaderSize + optionalSize;
    headers.sectionCount = sectionCount;
    return PeLookup::Found;
}

// The section table, which follows the optional header.
PeLookup ReadSectionTable(CReader& reader, const PeHeaders& headers, std::vector<Section>& sections)
{
    std::vector<std::uint8_t> table(headers.sectionCount * kSectionHeaderSize);
    const ReadStatus status = reader.Read(headers.sectionTableOffset, table.data(), table.size());
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, PeLookup::NotPe);
    }
    sections.clear();
    sections.reserve(headers.sectionCount);
    for (std::size_t i = 0; i < headers.sectionCount; ++i) {
        const std::uint8_t* header = &table[i * kSectionHeaderSize];
        sections.push_back({ReadLe32(header + kSectionVirtualAddressOffset), ReadLe32(header + kSectionRawSizeOffset),
                            ReadLe32(header + kSectionRawOffsetOffset)});
    }
    return PeLookup::Found;
}

// The three levels of the directory: type, name, language. Each step reads one
// directory and picks the entry the next one starts from; nothing is followed
// further, so a directory that points back at itself ends the walk.

// The type level: the version resources' subdirectory.
PeLookup FindVersionType(CResourceDirectory& directory, DirectoryEntry& type)
{
    std::vector<DirectoryEntry> entries;
    const PeLookup error = ReadEntries(directory, 0, entries);
    if (error != PeLookup::Found) {
        return error;
    }
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [](const DirectoryEntry& entry) { return entry.name == kVersionType; });
    if (found == entries.end()) {
        return PeLookup::NoVersionResource;
    }
    if (!IsSubdirectory(*found)) {
        return PeLookup::NoResources;
    }
    type = *found;
    return PeLookup::Found;
}

// The name level: the resource with id 1, else the first one.
PeLookup FindVersionName(CResourceDirectory& directory, const DirectoryEntry& type, DirectoryEntry& name)
{
    std::vector<DirectoryEntry> entries;
    const PeLookup error = ReadEntries(directory, Relative(type), entries);
    if (error != PeLookup::Found) {
        return error;
    }
    auto found = std::find_if(entries.begin(), entries.end(), [](const DirectoryEntry& entry) {
        return entry.name == kVersionName && IsSubdirectory(entry);
    });
    if (found == entries.end()) {
        found = std::find_if(entries.begin(), entries.end(), IsSubdirectory);
    }
    if (found == entries.end()) {
        return PeLookup::NoVersionResource;
    }
    name = *found;
    return PeLookup::Found;
}

// The language level: the first language's data entry.
PeLookup FindFirstLanguage(CResourceDirectory& directory, const DirectoryEntry& name, DirectoryEntry& language)
{
    std::vector<DirectoryEntry> entries;
    const PeLookup error = ReadEntries(directory, Relative(name), entries);
    if (error != PeLookup::Found) {
        return error;
    }
    const auto found =
        std::find_if(entries.begin(), entries.end(), [](const DirectoryEntry& entry) { return !IsSubdirectory(entry); });
    if (found == entries.end()) {
        return PeLookup::NoVersionResource;
    }
    language = *found;
    return PeLookup::Found;
}

// The leaf: the data entry gives the resource's address (mapped through the sections)
// and size, and the resource is read from where that lands in the file.
PeLookup ReadLeaf(CReader& reader, CResourceDirectory& directory, const std::vector<Section>& sections,
               const DirectoryEntry& language, std::vector<std::uint8_t>& resource)
{
    std::uint8_t dataEntry[kDataEntrySize];
    ReadStatus status = directory.Read(Relative(language), dataEntry, sizeof dataEntry);
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, PeLookup::NoResources);
    }
    const std::uint32_t dataAddress = ReadLe32(dataEntry + kDataAddressOffset);
    const std::uint32_t dataSize = std::min(ReadLe32(dataEntry + kDataSizeOffset), kMaxVersionSize);
    if (dataSize == 0) {
        return PeLookup::NoResources;
    }
    const std::optional<Mapping> data = MapRva(sections, dataAddress, dataSize);
    if (!data) {
        return PeLookup::NoResources;
    }
    std::vector<std::uint8_t> bytes(dataSize);
    status = reader.Read(data->offset, bytes.data(), bytes.size());
    if (status != ReadStatus::Ok) {
        return ErrorFor(status, PeLookup::NoResources);
    }
    resource = std::move(bytes);
    return PeLookup::Found;
}

}  // namespace

PeLookup FindPeVersionResource(CByteSource& source, std::vector<std::uint8_t>& resource)
{
    resource.clear();
    CReader reader(source);
    PeHeaders headers;
    PeLookup error = ReadHeaders(reader, headers);
    if (error != PeLookup::Found) {
        return error;
    }
    std::vector<Section> sections;
    error = ReadSectionTable(reader, headers, sections);
    if (error != PeLookup::Found) {
        return error;
    }
    // The resource directory runs from its start to the end of its section's data.
    const std::optional<Mapping> root = MapRva(sections, headers.resourceAddress, kDirectoryHeaderSize);
    if (!root) {
        return PeLookup::NoResources;
    }
    CResourceDirectory directory(reader, root->offset, root->available);
    DirectoryEntry type;
    DirectoryEntry name;
    DirectoryEntry language;
    if ((error = FindVersionType(directory, type)) != PeLookup::Found ||
        (error = FindVersionName(directory, type, name)) != PeLookup::Found ||
        (error = FindFirstLanguage(directory, name, language)) != PeLookup::Found) {
        return error;
    }
    return ReadLeaf(reader, directory, sections, language, resource);
}

PeLookup FindPeVersionResource(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& resource)
{
    CMemoryByteSource source(file);
    return FindPeVersionResource(source, resource);
}

}  // namespace sys
