// SPDX-License-Identifier: GPL-2.0-or-later
// The PE version resource parser on arbitrary files, then the block query and the data
// buffer of the version calls on what it finds, and on the input itself as a block.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/LittleEndian.h"
#include "formats/PeVersionResource.h"
#include "formats/VersionBlock.h"

namespace {

// Formats a value as exactly eight uppercase hex digits; the nine-character buffer holds those
// digits plus the NUL that swprintf writes.
std::wstring Hex(std::uint32_t value)
{
    wchar_t text[9];
    std::swprintf(text, 9, L"%08X", static_cast<unsigned>(value));
    return text;
}

// Volatile, so the sums and sizes stored here cannot be optimised away, and the reads that produce
// them still happen where a sanitizer can see them.
volatile std::uint8_t g_sink;

// Reads every byte of the range by summing them modulo 256, so a length reported larger than the
// real data faults under a sanitizer instead of going unnoticed.
void Touch(const void* value, std::size_t bytes)
{
    const auto* p = static_cast<const std::uint8_t*>(value);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        sum = static_cast<std::uint8_t>(sum + p[i]);
    }
    g_sink = sum;
}

// Looks up a fixed set of paths, plus two built from the block's first translation entry, and
// checks that each value found lies inside the block. It then serialises the block into a buffer
// and checks that a query on that buffer agrees with a direct lookup.
void ExerciseBlock(std::span<const std::uint8_t> block)
{
    // The two StringFileInfo keys differ only in letter case, so both spellings are queried.
    std::vector<std::wstring> paths = {L"\\", L"\\VarFileInfo\\Translation", L"\\StringFileInfo",
                                       L"\\StringFileInfo\\040904b0\\CompanyName",
                                       L"\\StringFileInfo\\040904B0\\FileDescription"};
    if (const auto translation = sys::FindVersionValue(block, L"\\VarFileInfo\\Translation")) {
        // The offset is compared first so that size minus offset cannot wrap around.
        FUZZ_CHECK(translation->offset <= block.size() && translation->size <= block.size() - translation->offset);
        // A translation entry is two 16-bit little-endian words; fewer than four bytes hold no
        // entry, so no extra paths are added.
        if (translation->size >= 4) {
            const std::uint8_t* entry = block.data() + translation->offset;
            const std::uint32_t language = sys::ReadLe16(entry);
            const std::uint32_t codePage = sys::ReadLe16(entry + 2);
            // The language goes in the high half and the code page in the low half: language
            // 0x0007 with code page 0x0001 gives 0x00070001, so the prefix is
            // "\StringFileInfo\00070001\".
            const std::wstring prefix = L"\\StringFileInfo\\" + Hex((language << 16) | codePage) + L"\\";
            paths.push_back(prefix + L"CompanyName");
            paths.push_back(prefix + L"FileDescription");
        }
    }
    for (const std::wstring& path : paths) {
        if (const auto value = sys::FindVersionValue(block, path)) {
            FUZZ_CHECK(value->offset <= block.size() && value->size <= block.size() - value->offset);
            if (value->text) {
                g_sink = static_cast<std::uint8_t>(sys::VersionText(block, *value).size());
            }
        }
    }

    // A size of zero means there is nothing to write, so the buffer queries are skipped.
    const std::size_t size = sys::VersionDataSize(block);
    if (size == 0) {
        return;
    }
    // Storing the buffer as 64-bit words gives it 8-byte alignment and rounds it up; for example,
    // size 13 takes 2 words, which is 16 bytes.
    std::vector<std::uint64_t> storage((size + 7) / 8);
    FUZZ_CHECK(sys::WriteVersionData(block, storage.data(), size));
    const auto* begin = reinterpret_cast<const std::uint8_t*>(storage.data());
    for (const std::wstring& path : paths) {
        void* value = nullptr;
        unsigned length = 0;
        if (!sys::QueryVersionData(storage.data(), path, &value, &length)) {
            continue;
        }
        const auto* at = static_cast<const std::uint8_t*>(value);
        // A pointer equal to the buffer's end is allowed, because an empty value can sit there.
        FUZZ_CHECK(at >= begin && at <= begin + size);
        // The block is cut to the written size, the most the buffer can hold; any path the buffer
        // query finds must also be found by a direct lookup.
        const auto found = sys::FindVersionValue(block.first(std::min(block.size(), size)), path);
        FUZZ_CHECK(found.has_value());
        if (found->text) {
            // Terminated text inside the buffer.
            const std::size_t characters = length == 0 ? 1 : length;
            FUZZ_CHECK(static_cast<std::size_t>(begin + size - at) >= characters * sizeof(wchar_t));
            wchar_t last;
            // Copied rather than dereferenced, because the pointer need not be aligned for
            // wchar_t.
            __builtin_memcpy(&last, at + (characters - 1) * sizeof(wchar_t), sizeof last);
            FUZZ_CHECK(last == 0);
        } else {
            // For a non-text value the length counts bytes, and Touch reads all of them.
            FUZZ_CHECK(static_cast<std::size_t>(begin + size - at) >= length);
            Touch(at, length);
        }
    }
}

}  // namespace

// The input is first searched as a PE file for its version resource, then passed in raw as a
// block, so both shapes reach ExerciseBlock.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> resource;
    if (sys::FindPeVersionResource(input, resource) == sys::PeLookup::Found) {
        // A resource that is found is non-empty and at most 0xFFFF bytes; a failed lookup must
        // leave the vector empty.
        FUZZ_CHECK(!resource.empty() && resource.size() <= 0xFFFF);
        ExerciseBlock(resource);
    } else {
        FUZZ_CHECK(resource.empty());
    }
    ExerciseBlock(input);
    heap.CheckBound();
    return 0;
}
