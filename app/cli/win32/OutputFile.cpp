// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/OutputFile.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/cli/win32/SystemError.h"

namespace fs = std::filesystem;

namespace {

// Names tried for the temporary file before the run gives up: each taken one is
// something planted there, or a very unlikely clash.
constexpr int kTemporaryAttempts = 8;

class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }
    // Closes it now; ERROR_SUCCESS or the reason it failed.
    DWORD Close()
    {
        const bool closed = !Valid() || ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed ? ERROR_SUCCESS : ::GetLastError();
    }

private:
    HANDLE m_handle;
};

class CSecurity {
public:
    CSecurity() = default;
    ~CSecurity() { ::LocalFree(descriptor); }
    CSecurity(const CSecurity&) = delete;
    CSecurity& operator=(const CSecurity&) = delete;

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;  // within descriptor
};

// What the name given stands for.
struct Target {
    bool exists = false;
    bool directory = false;
    HANDLE stream = INVALID_HANDLE_VALUE;  // open for writing: a console, NUL, a pipe
    fs::path meant;                        // the file a symbolic link names, else the name given
};

// Without the "\\?\" that the final path of a handle starts with.
fs::path ShownForm(std::wstring path)
{
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        return L"\\\\" + path.substr(8);
    }
    if (path.starts_with(L"\\\\?\\") && path.size() > 6 && path[5] == L':') {
        return path.substr(4);
    }
    return path;
}

DWORD Inspect(const fs::path& given, Target& target, CSecurity& security)
{
    target.meant = given;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A device or a pipe is opened for writing once only: a second open of a pipe
    // would find its one instance taken by the first. Opening a file so changes
    // nothing in it; a reader that shares no writing makes it fail, as does a folder.
    HANDLE writable =
        ::CreateFileW(given.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writable != INVALID_HANDLE_VALUE && ::GetFileType(writable) != FILE_TYPE_DISK) {
        target.exists = true;
        target.stream = writable;
        return ERROR_SUCCESS;
    }
    if (writable != INVALID_HANDLE_VALUE) {
        ::CloseHandle(writable);
    }
    // Attributes and the security descriptor only: no access to the data, so no
    // reader's sharing mode is in the way. Links are followed, as a write would.
    HANDLE handle = ::CreateFileW(given.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        handle = ::CreateFileW(given.c_str(), FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    const CHandle file(handle);
    if (!file.Valid()) {
        const DWORD code = ::GetLastError();
        // A missing folder on the way is found when the temporary file is made.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : code;
    }
    target.exists = true;
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
        // A device this run may not write to.
        return ERROR_ACCESS_DENIED;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(file.Get(), &info)) {
        return ::GetLastError();
    }
    target.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const DWORD attributes = ::GetFileAttributesW(given.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        std::wstring final(MAX_PATH, L'\0');
        DWORD length = ::GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length >= final.size()) {
            final.assign(length + 1, L'\0');
            length = ::GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }
        if (length == 0 || length >= final.size()) {
            return ::GetLastError();
        }
        final.resize(length);
        target.meant = ShownForm(final);
    }
    // Without the right to read it the new file gets the folder's default instead.
    ::GetSecurityInfo(file.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &security.dacl,
                      nullptr, &security.descriptor);
    return ERROR_SUCCESS;
}

DWORD WriteAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), count, &written, nullptr)) {
            return ::GetLastError();
        }
        if (written == 0) {
            return ERROR_WRITE_FAULT;
        }
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

DWORD WriteStraight(HANDLE stream, std::string_view bytes)
{
    CHandle file(stream);
    const DWORD code = WriteAll(file.Get(), bytes);
    const DWORD closed = file.Close();
    return code != ERROR_SUCCESS ? code : closed;
}

// The old file's access rules on the new one: its DACL, protected from the folder's
// inheritance where it was.
DWORD TakeSecurity(HANDLE file, const CSecurity& security)
{
    if (security.descriptor == nullptr || security.dacl == nullptr) {
        return ERROR_SUCCESS;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorControl(security.descriptor, &control, &revision)) {
        return ::GetLastError();
    }
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return ::SetSecurityInfo(file, SE_FILE_OBJECT, which, nullptr, nullptr, security.dacl, nullptr);
}

// MoveFileExW renames within the folder in one step, as rename(2) does. A reader that
// opened the old file with FILE_SHARE_DELETE keeps reading it whole; one that did not
// (most programs) blocks the rename while it holds the file, so the rename is tried
// again for a while before the run gives up with the old file left in place.
DWORD RenameOver(const fs::path& from, const fs::path& to)
{
    constexpr int kAttempts = 40;
    constexpr auto kPause = std::chrono::milliseconds(50);
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return ERROR_SUCCESS;
        }
        code = ::GetLastError();
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
        if (!held) {
            break;
        }
        std::this_thread::sleep_for(kPause);
    }
    return code;
}

// Writes the temporary file and renames it over target; ERROR_SUCCESS or the reason of
// the step that failed.
DWORD Replace(const fs::path& target, const CSecurity& security, std::string_view bytes, const TemporaryNames& names)
{
    fs::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kTemporaryAttempts && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS);
         ++attempt) {
        temporary = names(target);
        // A new file only: whatever is at the name, a link to anywhere included, stays
        // as it is.
        handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        code = handle != INVALID_HANDLE_VALUE ? ERROR_SUCCESS : ::GetLastError();
    }
    if (code != ERROR_SUCCESS) {
        return code;
    }
    CHandle file(handle);
    code = TakeSecurity(file.Get(), security);
    if (code == ERROR_SUCCESS) {
        code = WriteAll(file.Get(), bytes);
    }
    const DWORD closed = file.Close();
    code = code != ERROR_SUCCESS ? code : closed;
    if (code == ERROR_SUCCESS) {
        code = RenameOver(temporary, target);
    }
    if (code != ERROR_SUCCESS) {
        ::DeleteFileW(temporary.c_str());
    }
    return code;
}

}  // namespace

bool WriteOutputFile(const fs::path& given, std::string_view bytes, std::string& error, const TemporaryNames& names)
{
    Target target;
    CSecurity security;
    DWORD code = Inspect(given, target, security);
    if (code == ERROR_SUCCESS && (target.directory || (!target.exists && target.meant.filename().empty()))) {
        // The C runtime's words, which are those of Linux.
        error = CannotWrite(given, target.meant, std::strerror(EISDIR));
        return false;
    }
    if (code == ERROR_SUCCESS) {
        code = target.stream != INVALID_HANDLE_VALUE ? WriteStraight(target.stream, bytes)
                                                     : Replace(target.meant, security, bytes, names);
    }
    if (code == ERROR_SUCCESS) {
        return true;
    }
    error = CannotWrite(given, target.meant, SystemErrorText(code));
    return false;
}
