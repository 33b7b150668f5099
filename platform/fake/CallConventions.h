// SPDX-License-Identifier: GPL-2.0-or-later
// How the Win32 calls hand their results to the caller: status values, texts copied
// into the caller's buffers, lists that fill what fits, and the Toolhelp records.
// The double keeps these rules through this one place, so that code tested on it
// meets the answers Windows gives. None of them sets the last error: the caller does,
// on the system it belongs to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace sys {

// NTSTATUS values of the native process query.
constexpr NTSTATUS kStatusSuccess = 0;
constexpr NTSTATUS kStatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003u);
constexpr NTSTATUS kStatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004u);
constexpr NTSTATUS kStatusAccessViolation = static_cast<NTSTATUS>(0xC0000005u);
constexpr NTSTATUS kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008u);
constexpr NTSTATUS kStatusProcessIsTerminating = static_cast<NTSTATUS>(0xC000010Au);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022u);

// Whether text and its terminator fit a buffer of size characters.
constexpr bool TextFits(std::wstring_view text, LPCWSTR buffer, DWORD size)
{
    return buffer != nullptr && text.size() < size;
}

// The calls that copy a text into a buffer of size characters (GetEnvironmentVariableW,
// GetLongPathNameW, the names of LookupAccountSidW): when the text fits with its
// terminator, it is copied and its length without the terminator returned; otherwise
// the size needed, terminator included, is returned and the buffer left alone. The
// text may lie in the buffer itself (a path converted in place).
DWORD CopyTextOut(std::wstring_view text, LPWSTR buffer, DWORD size);

// LookupAccountSidW hands out an account's name and its domain together: when both
// fit, both are copied and the sizes become their lengths; otherwise neither is, the
// sizes become what each needs with its terminator, and the result is false.
bool CopyNamePairOut(std::wstring_view name, LPWSTR nameBuffer, DWORD& nameSize, std::wstring_view domain,
                     LPWSTR domainBuffer, DWORD& domainSize);

// The calls that cut a text to the buffer (GetModuleFileNameExW): at most size - 1
// characters and a terminator; returns the characters copied. Nothing is copied into
// a buffer of size 0. A cut call still succeeds, and its last error says
// ERROR_INSUFFICIENT_BUFFER (the caller sets it when fewer than all were copied).
DWORD CopyTextCut(std::wstring_view text, LPWSTR buffer, DWORD size);

// The same into a fixed text field of a record.
template <std::size_t N>
void CopyTextCut(WCHAR (&field)[N], std::wstring_view text)
{
    CopyTextCut(text, field, static_cast<DWORD>(N));
}

// The calls that list ids or handles into a buffer of bytes (EnumProcesses, the
// module list): as many whole items as fit, in order, itemAt(i) giving the i-th of
// count; returns the bytes filled. A list that does not fit says nothing more: the
// caller learns it from a full buffer, or from the bytes a list call says it needs.
template <typename Item, typename ItemAt>
DWORD CopyListOut(std::size_t count, ItemAt itemAt, Item* buffer, DWORD bytes)
{
    const std::size_t fits = buffer == nullptr ? 0 : std::min<std::size_t>(count, bytes / sizeof(Item));
    for (std::size_t i = 0; i < fits; ++i) {
        buffer[i] = itemAt(i);
    }
    return static_cast<DWORD>(fits * sizeof(Item));
}

template <typename Item>
DWORD CopyListOut(std::span<const Item> items, Item* buffer, DWORD bytes)
{
    return CopyListOut(items.size(), [items](std::size_t i) { return items[i]; }, buffer, bytes);
}

// A record whose first field states its size (dwSize of the Toolhelp records,
// dwOSVersionInfoSize): any size at least the record's own is accepted, as a caller
// built against a later, larger record states; a smaller one is refused.
template <typename Record>
constexpr bool StatedSizeAccepted(DWORD statedSize)
{
    return statedSize >= sizeof(Record);
}

// What a process snapshot holds of a process.
struct ToolhelpProcess {
    DWORD processId = 0;
    DWORD parentProcessId = 0;
    DWORD threads = 0;
    std::wstring exeFile;  // the executable's name
};

// What a module snapshot holds of a module.
struct ToolhelpModule {
    DWORD processId = 0;
    HMODULE module = nullptr;
    BYTE* baseAddress = nullptr;
    DWORD baseSize = 0;
    std::wstring name;  // the file's name: the last part of its path
    std::wstring path;
};

// Fill a record the caller's dwSize accepted: every field is written, dwSize kept.
void FillProcessEntry(const ToolhelpProcess& process, PROCESSENTRY32W& entry);
void FillModuleEntry(const ToolhelpModule& module, MODULEENTRY32W& entry);

// One step of a Toolhelp walk over count records (Process32FirstW and NextW, Module32FirstW
// and NextW): first starts over; next is the walk's place, the record to hand out next;
// fill(index, record) writes one. Returns ERROR_SUCCESS, or the error the call fails
// with: the record's size refused, or no more records.
template <typename Record, typename Fill>
DWORD ToolhelpStep(std::size_t count, std::size_t& next, Record* entry, bool first, Fill fill)
{
    if (first) {
        next = 0;
    }
    if (entry == nullptr || !StatedSizeAccepted<Record>(entry->dwSize)) {
        return ERROR_BAD_LENGTH;
    }
    if (next >= count) {
        return ERROR_NO_MORE_FILES;
    }
    fill(next++, *entry);
    return ERROR_SUCCESS;
}

}  // namespace sys
