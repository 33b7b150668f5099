// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/VersionBlock.h"

#include <algorithm>
#include <cstring>

#include "text/AsciiCase.h"
#include "text/LittleEndian.h"
#include "text/Utf16.h"

namespace sys {

namespace {

// ReadNode rejects any node shorter than this, and QueryVersionData rejects a buffer whose first
// word, the root length, is below it.
constexpr std::size_t kHeaderSize = 6;  // wLength, wValueLength, wType
constexpr std::uint16_t kTextType = 1;
// The real tree is four levels deep; nothing legitimate goes deeper than this.
constexpr int kMaxDepth = 8;

// Rounds up to a multiple of alignment. For example, AlignUp(22, 4) = (22 + 3) / 4 * 4 = 24, and
// an already aligned value stays as it is.
constexpr std::size_t AlignUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The caller must keep offset + 2 within bytes, because nothing is checked here.
std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return ReadLe16(bytes.data() + offset);
}

// Only the low 16 bits of value are written, little-endian.
void AppendWord(std::vector<std::uint8_t>& out, std::size_t value)
{
    AppendLe16(out, static_cast<std::uint16_t>(value));
}

// One node of the tree, its parts located and checked against its parent.
struct Node {
    // Offsets in the node are relative to the block.
    std::size_t start = 0;
    std::size_t end = 0;  // start + wLength
    std::size_t keyStart = 0;
    std::size_t keyUnits = 0;  // without the terminator
    VersionValue value;
    // Clamped to end by ReadNode, so a walk over the children never starts past the node.
    std::size_t childrenStart = 0;
};

// Reads the node at start, which must lie within [start, limit). A text value that
// claims more than its node holds is cut to the node (some resource compilers count
// string values in bytes); a binary value must fit.
std::optional<Node> ReadNode(std::span<const std::uint8_t> block, std::size_t start, std::size_t limit,
                             bool forceText)
{
    // start > limit is ruled out before the subtraction, so limit - start cannot wrap around.
    if (limit > block.size() || start > limit || limit - start < kHeaderSize) {
        return std::nullopt;
    }
    const std::size_t length = WordAt(block, start);
    const std::size_t valueLength = WordAt(block, start + 2);
    const std::uint16_t type = WordAt(block, start + 4);
    // A length above what remains before limit would let the node reach past its parent or the
    // block.
    if (length < kHeaderSize || length > limit - start) {
        return std::nullopt;
    }
    Node node;
    node.start = start;
    node.end = start + length;
    node.keyStart = start + kHeaderSize;
    std::size_t cursor = node.keyStart;
    for (;;) {
        // This check keeps both bytes of each key unit before node.end.
        if (node.end - cursor < 2) {
            return std::nullopt;  // key not terminated inside the node
        }
        if (WordAt(block, cursor) == 0) {
            break;
        }
        cursor += 2;
    }
    node.keyUnits = (cursor - node.keyStart) / 2;
    // The value starts after the key's terminator, aligned to 4 from the block start. For example,
    // a node at 0 with an 11-unit key has its terminator at 28..30, so the value starts at 32. The
    // min leaves room 0 when the padding runs out.
    const std::size_t valueStart = std::min(AlignUp(cursor + 2, 4), node.end);
    const std::size_t room = node.end - valueStart;
    node.value.offset = valueStart;
    node.value.text = forceText || type == kTextType;
    if (node.value.text) {
        // A text length counts characters, so it is doubled. It is then cut to the room, rounded
        // down to an even size so the last unit is whole. For example, a claimed 20 in a room of
        // 17 bytes gives 16.
        node.value.size = std::min(valueLength * 2, room & ~std::size_t{1});
    } else {
        if (valueLength > room) {
            return std::nullopt;
        }
        node.value.size = valueLength;
    }
    // When the value fills the node, this is end and the node has no children.
    node.childrenStart = std::min(AlignUp(valueStart + node.value.size, 4), node.end);
    return node;
}

// Keys of different lengths never match; otherwise each unit is compared after folding ASCII
// letters only.
bool KeyEquals(std::span<const std::uint8_t> block, const Node& node, std::u16string_view key)
{
    if (node.keyUnits != key.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (AsciiLower(static_cast<char16_t>(WordAt(block, node.keyStart + 2 * i))) != AsciiLower(key[i])) {
            return false;
        }
    }
    return true;
}

// Calls visit(child) for each child of parent, in order, until it returns false or a
// child is malformed. forceText applies to every child.
template <typename Visit>
void ForEachChild(std::span<const std::uint8_t> block, const Node& parent, bool forceText, Visit visit)
{
    // ReadNode is given parent.end as its limit, so every child must lie inside the parent.
    std::size_t cursor = parent.childrenStart;
    while (cursor < parent.end) {
        const std::optional<Node> child = ReadNode(block, cursor, parent.end, forceText);
        if (!child || !visit(*child)) {
            return;
        }
        cursor = AlignUp(child->end, 4);  // every node is at least 8 bytes: the walk moves on
    }
}

// The root is bounded only by the span, so bytes after its length lie outside every node.
std::optional<Node> ReadRoot(std::span<const std::uint8_t> block)
{
    return ReadNode(block, 0, block.size(), false);
}

// Splits on backslashes and drops empty segments. \StringFileInfo\040904b0\CompanyName gives three
// segments, while a lone backslash or an empty path gives none.
std::vector<std::u16string> SplitPath(std::wstring_view path)
{
    std::vector<std::u16string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t stop = path.find(L'\\', start);
        if (stop == std::wstring_view::npos) {
            stop = path.size();
        }
        if (stop > start) {
            segments.push_back(WideToUtf16(path.substr(start, stop - start)));
        }
        start = stop + 1;
    }
    return segments;
}

const std::u16string_view kStringFileInfo = u"StringFileInfo";

// The units of a text value up to its first zero, as wide characters.
template <typename Emit>
void DecodeText(std::span<const std::uint8_t> block, const VersionValue& value, Emit emit)
{
    const auto unitAt = [&](std::size_t i) { return WordAt(block, value.offset + 2 * i); };
    std::size_t units = 0;
    // The count stops at the first zero unit or at the value's end; an odd trailing byte is never
    // read.
    while (units < value.size / 2 && unitAt(units) != 0) {
        ++units;
    }
    // DecodeUtf16 pulls units through unitAt and hands each decoded character to emit.
    DecodeUtf16(units, unitAt, emit);
}

// --- the data buffer ---

constexpr std::uint32_t kDataMagic = 0x5458564B;  // "KVXT"
constexpr std::size_t kDataHeaderSize = 16;

// Where the parts of the data buffer lie for a raw resource of rawSize bytes.
struct DataLayout {
    std::size_t rawSize = 0;
    std::size_t headerOffset = 0;
    std::size_t slotsOffset = 0;
    std::size_t slotCount = 0;
    std::size_t total = 0;
};

// For example, rawSize 94 gives headerOffset 96, slotsOffset 112, slotCount 48 and total 112 + 48
// * sizeof(wchar_t). That is 304 where wchar_t has 4 bytes, or 208 where it has 2.
DataLayout LayoutFor(std::size_t rawSize)
{
    DataLayout layout;
    layout.rawSize = rawSize;
    layout.headerOffset = AlignUp(rawSize, 8);
    layout.slotsOffset = layout.headerOffset + kDataHeaderSize;
    // The extra slot gives a text that runs to the resource's last unit a slot for its terminator.
    layout.slotCount = rawSize / 2 + 1;
    layout.total = layout.slotsOffset + layout.slotCount * sizeof(wchar_t);
    return layout;
}

// Converts the text values below node into the slots; depth bounds the walk.
void ConvertTexts(std::span<const std::uint8_t> raw, const Node& node, int depth, bool underStrings,
                  std::uint8_t* slots)
{
    if (node.value.text && node.value.size > 0) {
        // A value with bytes always starts at a multiple of 4, so offset / 2 is exactly the slot
        // of its first unit.
        std::size_t slot = node.value.offset / 2;
        DecodeText(raw, node.value, [&](wchar_t c) {
            std::memcpy(slots + slot * sizeof(wchar_t), &c, sizeof c);
            ++slot;
        });
        // The slot after the text is already zero: the buffer starts zero-filled and the
        // slot mirrors padding or a header.
    }
    // This check comes after the node's own text, so a node at depth kMaxDepth is converted but
    // its children are not.
    if (depth >= kMaxDepth) {
        return;
    }
    // Children of a string table, at depth 2 under StringFileInfo, are forced to text. This is the
    // same rule FindVersionValue applies, so the two agree on which values have slots.
    ForEachChild(raw, node, depth == 2 && underStrings, [&](const Node& child) {
        // Only a child of the root decides whether its subtree is StringFileInfo; deeper nodes
        // inherit the flag.
        const bool strings = depth == 0 ? KeyEquals(raw, child, kStringFileInfo) : underStrings;
        ConvertTexts(raw, child, depth + 1, strings, slots);
        // Every child is visited. A malformed child ends the walk of its parent only.
        return true;
    });
}

}  // namespace

// Each word becomes 4 little-endian bytes in array order: 13 * 4 = 52 bytes.
std::vector<std::uint8_t> FixedFileInfoBytes(const std::array<std::uint32_t, 13>& words)
{
    std::vector<std::uint8_t> out;
    out.reserve(kFixedFileInfoSize);
    for (const std::uint32_t word : words) {
        AppendLe32(out, word);
    }
    return out;
}

std::vector<std::uint8_t> FixedFileInfoBytes(std::uint32_t versionMS, std::uint32_t versionLS)
{
    // Signature, structure version 1.0, file and product versions, the flags mask, no
    // flags, NT on 32-bit Windows, an application, no subtype, no date.
    return FixedFileInfoBytes({kFixedFileInfoSignature, 0x00010000, versionMS, versionLS, versionMS, versionLS, 0x3F,
                               0, 0x00040004, 1, 0, 0, 0});
}

// Each pair becomes 4 bytes. An empty list gives an empty array, in which ChooseTranslation finds
// no entry.
std::vector<std::uint8_t> TranslationBytes(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries)
{
    std::vector<std::uint8_t> out;
    for (const auto& [language, codePage] : entries) {
        AppendWord(out, language);
        AppendWord(out, codePage);
    }
    return out;
}

namespace {

// Each Begin must be matched by an End on its returned offset, inner nodes before outer ones,
// because End measures from start to the current end of the output.
class CBlockWriter {
public:
    // Starts a node: header with the lengths left open, key, padding. Returns its offset.
    std::size_t Begin(std::u16string_view key, std::size_t valueLength, std::uint16_t type)
    {
        // Padding before the header puts every node on a 32-bit boundary from the block start.
        Pad();
        const std::size_t start = m_out.size();
        // The length is written as 0 here and patched by End.
        AppendWord(m_out, 0);
        AppendWord(m_out, valueLength);
        AppendWord(m_out, type);
        for (const char16_t unit : key) {
            AppendWord(m_out, unit);
        }
        AppendWord(m_out, 0);
        // Padding after the key aligns the value.
        Pad();
        return start;
    }

    // No padding follows. The next Begin adds it.
    void Bytes(std::span<const std::uint8_t> bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }

    void Text(std::u16string_view text)
    {
        for (const char16_t unit : text) {
            AppendWord(m_out, unit);
        }
        // The terminator is counted in the valueLength the caller passed to Begin.
        AppendWord(m_out, 0);
    }

    // Ends a node: its length runs to the end of what was written, without padding.
    void End(std::size_t start) { WriteLe16(m_out.data() + start, static_cast<std::uint16_t>(m_out.size() - start)); }

    // The writer's vector is moved out and left empty.
    std::vector<std::uint8_t> Take() { return std::move(m_out); }

private:
    void Pad()
    {
        while (m_out.size() % 4 != 0) {
            m_out.push_back(0);
        }
    }

    std::vector<std::uint8_t> m_out;
};

}  // namespace

std::vector<std::uint8_t> BuildVersionResource(const VersionResourceSpec& spec)
{
    CBlockWriter writer;
    // The root has type 0, so its value length is in bytes.
    const std::size_t root = writer.Begin(u"VS_VERSION_INFO", spec.rootValue.size(), 0);
    writer.Bytes(spec.rootValue);
    if (!spec.stringTables.empty()) {
        const std::size_t fileInfo = writer.Begin(kStringFileInfo, 0, kTextType);
        for (const VersionStringTable& table : spec.stringTables) {
            const std::size_t tableStart = writer.Begin(WideToUtf16(table.key), 0, kTextType);
            for (const auto& [name, value] : table.strings) {
                const std::u16string text = WideToUtf16(value);
                // The value length counts characters with the terminator: "abc" is written as 4.
                const std::size_t string = writer.Begin(WideToUtf16(name), text.size() + 1, kTextType);
                writer.Text(text);
                writer.End(string);
            }
            writer.End(tableStart);
        }
        writer.End(fileInfo);
    }
    if (spec.translation) {
        const std::size_t varInfo = writer.Begin(u"VarFileInfo", 0, kTextType);
        // A binary node, so a list of two translations gives a value length of 8 bytes.
        const std::size_t var = writer.Begin(u"Translation", spec.translation->size(), 0);
        writer.Bytes(*spec.translation);
        writer.End(var);
        writer.End(varInfo);
    }
    // The root is ended last so that its length covers every node.
    writer.End(root);
    return writer.Take();
}

std::optional<VersionValue> FindVersionValue(std::span<const std::uint8_t> block, std::wstring_view path)
{
    std::optional<Node> node = ReadRoot(block);
    if (!node) {
        return std::nullopt;
    }
    const std::vector<std::u16string> segments = SplitPath(path);
    // Descends one level per segment, taking at each level the first child whose key matches.
    for (std::size_t depth = 0; depth < segments.size(); ++depth) {
        // A string's value is text whatever its type says.
        const bool forceText = depth == 2 && EqualsIgnoringAsciiCase<char16_t>(segments[0], kStringFileInfo);
        std::optional<Node> found;
        ForEachChild(block, *node, forceText, [&](const Node& child) {
            if (KeyEquals(block, child, segments[depth])) {
                found = child;
                // Returning false stops the walk, so a later child with the same key is never
                // reached.
                return false;
            }
            return true;
        });
        if (!found) {
            return std::nullopt;
        }
        node = found;
    }
    // With no segments, this is the root's own value.
    return node->value;
}

std::wstring VersionText(std::span<const std::uint8_t> block, const VersionValue& value)
{
    std::wstring text;
    // The value may describe another block, so its range is checked against this one. A binary
    // value gives empty text.
    if (!value.text || value.offset > block.size() || value.size > block.size() - value.offset) {
        return text;
    }
    DecodeText(block, value, [&](wchar_t c) { text.push_back(c); });
    return text;
}

std::size_t VersionDataSize(std::span<const std::uint8_t> resource)
{
    const std::optional<Node> root = ReadRoot(resource);
    // Sized from the root's length, not from resource.size(); bytes after the root are left out of
    // the buffer.
    return root ? LayoutFor(root->end).total : 0;
}

bool WriteVersionData(std::span<const std::uint8_t> resource, void* data, std::size_t size)
{
    const std::optional<Node> root = ReadRoot(resource);
    if (!root || data == nullptr) {
        return false;
    }
    const DataLayout layout = LayoutFor(root->end);
    if (size < layout.total) {
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(data);
    // Zeroing the whole layout first means every slot that no text fills already holds a
    // terminator.
    std::memset(out, 0, layout.total);
    std::memcpy(out, resource.data(), layout.rawSize);
    WriteLe32(out + layout.headerOffset, kDataMagic);
    WriteLe32(out + layout.headerOffset + 4, static_cast<std::uint32_t>(layout.rawSize));
    WriteLe32(out + layout.headerOffset + 8, static_cast<std::uint32_t>(layout.slotCount));
    WriteLe32(out + layout.headerOffset + 12, static_cast<std::uint32_t>(sizeof(wchar_t)));
    // The tree is walked over the copy in the buffer, so the slot offsets match the buffer and not
    // the caller's resource.
    const std::span<const std::uint8_t> raw(out, layout.rawSize);
    ConvertTexts(raw, *ReadRoot(raw), 0, false, out + layout.slotsOffset);
    return true;
}

bool QueryVersionData(const void* data, std::wstring_view path, void** value, unsigned* length)
{
    if (data == nullptr || value == nullptr || length == nullptr) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The buffer begins with the raw root, whose first word is its length R.
    const std::size_t rawSize = ReadLe16(bytes);
    if (rawSize < kHeaderSize) {
        return false;
    }
    // R alone determines the layout, so this finds the header where WriteVersionData put it.
    const DataLayout layout = LayoutFor(rawSize);
    const std::uint8_t* header = bytes + layout.headerOffset;
    if (ReadLe32(header) != kDataMagic || ReadLe32(header + 4) != rawSize || ReadLe32(header + 8) != layout.slotCount ||
        ReadLe32(header + 12) != sizeof(wchar_t)) {
        return false;
    }
    const std::span<const std::uint8_t> raw(bytes, rawSize);
    const std::optional<VersionValue> found = FindVersionValue(raw, path);
    if (!found) {
        return false;
    }
    // Binary values point into the raw copy, with their length in bytes.
    if (!found->text) {
        *value = const_cast<std::uint8_t*>(bytes + found->offset);
        *length = static_cast<unsigned>(found->size);
        return true;
    }
    // The slot of the value's first unit, the same one ConvertTexts chose.
    const std::uint8_t* slots = bytes + layout.slotsOffset + (found->offset / 2) * sizeof(wchar_t);
    unsigned characters = 0;
    // An empty text gives length 0 and still points at its slot.
    if (found->size > 0) {
        const std::size_t units = found->size / 2;
        std::size_t count = 0;
        // Counts converted characters up to the zero slot. For example, "abc" in 8 bytes stops at
        // count 3.
        for (; count < units; ++count) {
            wchar_t c;
            std::memcpy(&c, slots + count * sizeof(wchar_t), sizeof c);
            if (c == 0) {
                break;
            }
        }
        // The terminator is included in the length: "abc" gives 4.
        characters = static_cast<unsigned>(count + 1);
    }
    *value = const_cast<std::uint8_t*>(slots);
    *length = characters;
    return true;
}

}  // namespace sys
