// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/SystemPaths.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace {

std::string CodePageText(std::wstring_view text)
{
    if (text.empty() || text.size() > 0x7FFFFFFF) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

// The system's own words for an error, on one line.
std::string ErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(code) : CodePageText(text);
}

}  // namespace

std::filesystem::path PathOfArgument(const std::string& argument)
{
    if (argument.empty() || argument.size() > 0x7FFFFFFF) {
        return {};
    }
    const int length = static_cast<int>(argument.size());
    const int units = ::MultiByteToWideChar(CP_ACP, 0, argument.data(), length, nullptr, 0);
    if (units <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, argument.data(), length, wide.data(), units);
    return std::filesystem::path(wide);
}

std::string ShownPath(const std::filesystem::path& path)
{
    return CodePageText(path.native());
}

// MoveFileExW renames within the folder in one step, as rename(2) does. A reader that
// opened the old file with FILE_SHARE_DELETE keeps reading it whole; one that did not
// (most programs) blocks the rename while it holds the file, so the rename is tried
// again for a while before the run gives up with the old file left in place.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    constexpr int kAttempts = 40;
    constexpr auto kPause = std::chrono::milliseconds(50);
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        code = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(to.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
        if (folder || !held) {
            break;
        }
        std::this_thread::sleep_for(kPause);
    }
    error = "cannot replace '" + ShownPath(to) + "': " + ErrorText(code);
    return false;
}
