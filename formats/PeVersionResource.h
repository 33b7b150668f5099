// SPDX-License-Identifier: GPL-2.0-or-later
// The version resource of a PE file (PE32 or PE32+), found by reading the file's own
// headers and resource directory. Files are untrusted: every offset and length is
// checked, the directory is followed exactly three levels deep (type, name, language),
// and a malformed or truncated file has no version resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>


namespace sys {

enum class PeLookup { Found, NotPe, NoResources, NoVersionResource, ReadFault };

// Random access to the bytes of a file, so that a large file is read only where its
// headers and its resource lie.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly size bytes at offset; false when they are not all there.
    virtual bool Read(std::uint64_t offset, void* out, std::size_t size) = 0;
};

class CMemoryByteSource : public CByteSource {
public:
    explicit CMemoryByteSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool Read(std::uint64_t offset, void* out, std::size_t size) override;

private:
    std::span<const std::uint8_t> m_bytes;
};

// Copies the raw version resource (RT_VERSION) of the PE file in source into resource.
// Of several version resources it takes the one with id 1 (as resource compilers name
// it), else the first name; of its languages the first in the directory. Returns
// Found, or:
//   NotPe              not a PE file, or headers that do not hold together
//   NoResources        no resource directory, or one that cannot be followed
//   NoVersionResource  resources, but no version resource
//   ReadFault          the source failed to read bytes it should have
PeLookup FindPeVersionResource(CByteSource& source, std::vector<std::uint8_t>& resource);

PeLookup FindPeVersionResource(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& resource);

}  // namespace sys
