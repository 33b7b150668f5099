// SPDX-License-Identifier: GPL-2.0-or-later
// The process and module records: they own their texts and nothing else.
#include <algorithm>
#include <cwchar>

#include "engine/Kestrove.h"
#include "text/Utf16.h"

void CKestrove::CopyText(wchar_t (&buffer)[kTextCapacity], std::wstring_view text)
{
    // Anything after an embedded zero is dropped, just as TextOf stops at the first terminator.
    const std::size_t zero = text.find(L'\0');
    if (zero != std::wstring_view::npos) {
        text = text.substr(0, zero);
    }
    // Keeps at most 255 units so the terminator always fits, and keeps both halves of a surrogate
    // pair or neither.
    const std::size_t length = sys::Utf16CutLength(text, kTextCapacity - 1);
    // The source may be the buffer itself, cut in place.
    std::wmemmove(buffer, text.data(), length);
    // The length is at most 255, so this writes within the 256-unit buffer.
    buffer[length] = L'\0';
}

std::wstring_view CKestrove::TextOf(const wchar_t (&buffer)[kTextCapacity])
{
    // A buffer with no zero yields all 256 units rather than reading past its end.
    const wchar_t* end = std::find(buffer, buffer + kTextCapacity, L'\0');
    return std::wstring_view(buffer, static_cast<std::size_t>(end - buffer));
}

// Zero-filling makes TextOf of a new record empty.
CKestrove::CModuleEntry::CModuleEntry() : fileName{} {}

CKestrove::CModuleEntry::CModuleEntry(const CModuleEntry& other)
    : fileName{}, companyName(other.companyName), fileDescription(other.fileDescription)
{
    CopyText(fileName, TextOf(other.fileName));
}

CKestrove::CModuleEntry::CModuleEntry(CModuleEntry&& other) noexcept
    : fileName{}, companyName(std::move(other.companyName)), fileDescription(std::move(other.fileDescription))
{
    // An array cannot be moved, so the name is copied and the source keeps its own.
    CopyText(fileName, TextOf(other.fileName));
}

CKestrove::CModuleEntry& CKestrove::CModuleEntry::operator=(const CModuleEntry& other)
{
    if (this != &other) {
        CopyText(fileName, TextOf(other.fileName));
        companyName = other.companyName;
        fileDescription = other.fileDescription;
    }
    return *this;
}

CKestrove::CModuleEntry& CKestrove::CModuleEntry::operator=(CModuleEntry&& other) noexcept
{
    // Without this check, self-move could empty the strings.
    if (this != &other) {
        CopyText(fileName, TextOf(other.fileName));
        companyName = std::move(other.companyName);
        fileDescription = std::move(other.fileDescription);
    }
    return *this;
}

CKestrove::CModuleEntry::~CModuleEntry() = default;

// Both texts start empty until a back end fills them.
CKestrove::CProcessEntry::CProcessEntry() : fileName{}, accountName{} {}

CKestrove::CProcessEntry::~CProcessEntry() = default;
