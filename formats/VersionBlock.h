// SPDX-License-Identifier: GPL-2.0-or-later
// The version resource block ("VS_VERSION_INFO") as it sits in an executable file: a tree
// of nodes, each a 16-bit length, a 16-bit value length, a 16-bit type (1: the value is
// UTF-16 text, counted in characters; 0: binary, counted in bytes), a zero-terminated
// UTF-16LE key, padding to 32 bits, the value, padding, then the child nodes, each
// starting on a 32-bit boundary. Offsets and alignment are relative to the block.
//
// Here: building such a block (tests and fakes), finding a value in one by its path,
// and the data buffer that GetFileVersionInfoW fills and VerQueryValueW reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace sys {

constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedFileInfoSize = 52;

// The 52 bytes of a fixed file information block, little-endian: its thirteen 32-bit
// words in order.
std::vector<std::uint8_t> FixedFileInfoBytes(const std::array<std::uint32_t, 13>& words);

// A fixed file information block with the signature, structure version 1.0 and the
// given file and product version (most and least significant halves).
std::vector<std::uint8_t> FixedFileInfoBytes(std::uint32_t versionMS, std::uint32_t versionLS);

// The bytes of a translation array: per entry a 16-bit language, then a 16-bit code page.
std::vector<std::uint8_t> TranslationBytes(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries);

struct VersionStringTable {
    std::wstring key;  // language and code page as 8 hex digits, e.g. "040904b0"
    std::vector<std::pair<std::wstring, std::wstring>> strings;  // name, value
};

struct VersionResourceSpec {
    // The root value: normally a 52-byte fixed file information block; empty for none,
    // or bytes of any other size.
    std::vector<std::uint8_t> rootValue = FixedFileInfoBytes(0x00010000, 0);
    // The tables of StringFileInfo; none leaves StringFileInfo out.
    std::vector<VersionStringTable> stringTables;
    // The raw value of VarFileInfo\Translation; nullopt leaves VarFileInfo out.
    std::optional<std::vector<std::uint8_t>> translation;
};

// A raw version resource, laid out as a resource compiler writes it.
std::vector<std::uint8_t> BuildVersionResource(const VersionResourceSpec& spec);

// Where a value lies in a block.
struct VersionValue {
    std::size_t offset = 0;  // from the start of the block
    std::size_t size = 0;    // in bytes
    bool text = false;       // UTF-16 text (string values and nodes of type 1)
};

// Finds the value of path in the block: "\" is the root value, "\VarFileInfo\Translation"
// the translation array, "\StringFileInfo\<language and code page>\<name>" a string.
// Keys compare case-insensitively (ASCII letters); empty path segments are skipped.
// Values under StringFileInfo\<table>\ are text whatever the node's type says.
// Every node must lie inside its parent and the block; nullopt when the path is not
// there or the block is malformed on the way to it.
std::optional<VersionValue> FindVersionValue(std::span<const std::uint8_t> block, std::wstring_view path);

// The text of a value: its UTF-16 units up to the first zero, as wide text.
std::wstring VersionText(std::span<const std::uint8_t> block, const VersionValue& value);

// The data buffer of the version calls.
//
// VerQueryValueW hands out strings as terminated wchar_t text, which is not UTF-16 where
// wchar_t has 32 bits. So the buffer is laid out as
//
//   [0, R)             the raw resource, R = its root length
//   [A, A + 16)        A = R rounded up to 8: a header (magic, R, slot count, slot size)
//   [A + 16, ...)      R / 2 + 1 wchar_t slots, zero-filled; slot i mirrors the 16-bit
//                      unit at byte 2i of the raw resource
//
// Every text value is converted into the slots that mirror its own units and terminated
// there. Conversion never yields more characters than units, and the slot after a
// value's last unit mirrors padding or a node header, never another value, so each text
// fits its mirror and a terminator. Binary values are handed out from the raw part.
//
// The size of the buffer a raw resource needs; 0 when the resource has no well-formed
// root node inside its bytes.
std::size_t VersionDataSize(std::span<const std::uint8_t> resource);

// Fills data with the layout above; false (nothing written) when the resource is not
// usable or size is smaller than VersionDataSize.
bool WriteVersionData(std::span<const std::uint8_t> resource, void* data, std::size_t size);

// Answers a query on a buffer that WriteVersionData filled: the value's address and its
// length, in characters for text (the terminator included; 0 for an empty value) and in
// bytes for binary values. False when the path is not there or the buffer does not carry
// the layout's header.
bool QueryVersionData(const void* data, std::wstring_view path, void** value, unsigned* length);

}  // namespace sys
