// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux process calls on a made-up /proc tree whose files come from the input:
// /proc/stat, and a process's stat, status, cmdline, maps and executable link, each
// there or not. Every call the engine makes is made; none may crash, read past what
// the files hold, or keep a handle.
#include <fcntl.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/LittleEndian.h"
#include "platform/ProcessImage.h"
#include "platform/linux/LinuxCore.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxSystem.h"

namespace fs = std::filesystem;

namespace {

// The one process directory the tree holds, and the only id the checks accept.
constexpr DWORD kProcessId = 4242;
// Both rights are needed: the queries and the memory reads in ReadOpenProcess.
constexpr DWORD kQueryAndRead = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// The tree lives for the whole run, one per fuzzing process.
const fs::path& Root()
{
    // Built once per fuzzing process. The name carries the process id, so parallel workers get
    // separate trees. A tree left by an earlier run with the same id is removed first, and atexit
    // removes this one at exit.
    static const fs::path root = [] {
        fs::path path = fs::temp_directory_path() / ("kestrove-fuzz-proc-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path / std::to_string(kProcessId));
        std::atexit([] { fs::remove_all(Root()); });
        return path;
    }();
    return root;
}

// The file is unlinked first, so an absent flag leaves nothing from the previous input; when
// present, the whole content must be written in one call.
void Put(const fs::path& file, bool present, const std::string& content)
{
    ::unlink(file.c_str());
    if (!present) {
        return;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// A symlink target can be neither empty nor contain a NUL, so those inputs leave no link;
// ENAMETOOLONG is tolerated because a random string may exceed the path limit.
void PutLink(const fs::path& link, bool present, const std::string& target)
{
    ::unlink(link.c_str());
    if (present && !target.empty() && target.find('\0') == std::string::npos) {
        FUZZ_CHECK(::symlink(target.c_str(), link.c_str()) == 0 || errno == ENAMETOOLONG);
    }
}

// True when a NUL lies within the first capacity characters, meaning the fixed buffer holds a
// terminated string.
bool Terminated(const wchar_t* text, std::size_t capacity)
{
    return std::wmemchr(text, L'\0', capacity) != nullptr;
}

// Follows a chain of reads: basic information gives the environment block's address, that block
// gives the parameters' address, and the parameters give the command line's address and maximum
// length. Each address is read as a little-endian 32-bit value from the bytes read before it.
void ReadOpenProcess(sys::CLinuxProcesses& processes, HANDLE process)
{
    // The command line, read as the engine reads it: every read stays inside the buffer
    // it is given, and says how much of it it filled.
    using Layout = sys::ProcessImageLayout;
    std::uint8_t basic[Layout::kBasicInformationSize] = {};
    ULONG returned = 0;
    if (processes.NtQueryInformationProcess(process, ProcessBasicInformation, basic, sizeof basic, &returned) == 0) {
        // Widens a 32-bit address through uintptr_t into a pointer for ReadProcessMemory.
        const auto at = [](std::uint32_t address) { return reinterpret_cast<LPCVOID>(std::uintptr_t{address}); };
        std::uint8_t block[Layout::kEnvironmentBlockSize];
        std::uint8_t parameters[Layout::kParametersSize];
        SIZE_T got = 0;
        if (processes.ReadProcessMemory(process, at(sys::ReadLe32(basic + Layout::kEnvironmentBlockAddressOffset)),
                                        block, sizeof block, &got) &&
            processes.ReadProcessMemory(process, at(sys::ReadLe32(block + Layout::kParametersAddressOffset)),
                                        parameters, sizeof parameters, &got)) {
            // The buffer is sized from the maximum-length field, so a zero there gives an empty
            // buffer and a zero-length read.
            std::vector<std::uint8_t> text(sys::ReadLe16(parameters + Layout::kCommandLineMaximumLengthOffset));
            processes.ReadProcessMemory(process, at(sys::ReadLe32(parameters + Layout::kCommandLineAddressOffset)),
                                        text.data(), text.size(), &got);
            // The read's result is ignored; only the count it reports is checked against the
            // buffer.
            FUZZ_CHECK(got <= text.size());
        }
    }
    // The times and memory counters are only exercised here; their results are not checked.
    FILETIME times[4];
    processes.GetProcessTimes(process, &times[0], &times[1], &times[2], &times[3]);
    PROCESS_MEMORY_COUNTERS counters{};
    processes.GetProcessMemoryInfo(process, &counters, sizeof counters);

    HANDLE token = nullptr;
    if (processes.OpenProcessToken(process, TOKEN_QUERY, &token)) {
        std::uint8_t user[64];
        DWORD needed = 0;
        if (processes.GetTokenInformation(token, TokenUser, user, sizeof user, &needed)) {
            TOKEN_USER owner{};
            // The raw bytes are copied into the struct because the byte buffer has no alignment
            // guarantee for TOKEN_USER.
            __builtin_memcpy(&owner, user, sizeof owner);
            wchar_t name[256];
            wchar_t domain[256];
            DWORD nameSize = 256;
            DWORD domainSize = 256;
            SID_NAME_USE use{};
            if (processes.LookupAccountSidW(nullptr, owner.User.Sid, name, &nameSize, domain, &domainSize, &use)) {
                // On success, nameSize holds the characters written without the terminator, so
                // they must fit and be followed by a NUL.
                FUZZ_CHECK(nameSize < 256 && name[nameSize] == L'\0');
            }
        }
        // The token is closed here so that the open-handle count checked later can reach zero.
        FUZZ_CHECK(processes.CloseHandle(token));
    }

    std::vector<HMODULE> modules(16);
    DWORD needed = 0;
    if (processes.KestroveModules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                                  &needed)) {
        // The reported size may cover more modules than the 16 slots hold, so the count is clamped
        // to the slots actually filled.
        const std::size_t count = std::min<std::size_t>(needed / sizeof(HMODULE), modules.size());
        for (std::size_t i = 0; i < count; ++i) {
            wchar_t name[256];
            const DWORD length = processes.GetModuleFileNameExW(process, modules[i], name, 256);
            // When the length is zero, the terminator is not checked.
            FUZZ_CHECK(length < 256 && (length == 0 || name[length] == L'\0'));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    FuzzedDataProvider input(data, size);
    const fs::path& root = Root();
    const fs::path process = root / std::to_string(kProcessId);
    // Each of the low six bits decides whether one file exists: bit 1 for /proc/stat, up to 32 for
    // cmdline. For example, 0x05 creates /proc/stat and status only. The strings are consumed even
    // for absent files, so the input's layout does not depend on the bits.
    const std::uint8_t present = input.ConsumeIntegral<std::uint8_t>();
    Put(root / "stat", present & 1, input.ConsumeRandomLengthString());
    Put(process / "stat", present & 2, input.ConsumeRandomLengthString());
    Put(process / "status", present & 4, input.ConsumeRandomLengthString());
    Put(process / "maps", present & 8, input.ConsumeRandomLengthString());
    PutLink(process / "exe", present & 16, input.ConsumeRandomLengthString());
    // The cmdline file takes the rest of the input, so it can hold NULs as the real file does.
    Put(process / "cmdline", present & 32, input.ConsumeRemainingBytesAsString());

    {
        // The block ends before heap.CheckBound, so these objects are destroyed before the heap is
        // checked.
        sys::CLinuxSystem system;  // for the last error only
        sys::CLinuxCore core(system);
        // Rooted at the temporary tree rather than at /proc.
        sys::CLinuxProcesses processes(system, core, root.string());

        DWORD ids[8];
        DWORD bytes = 0;
        if (processes.EnumProcesses(ids, sizeof ids, &bytes)) {
            // The tree holds a single process directory, so a successful call reports exactly one
            // id.
            FUZZ_CHECK(bytes == sizeof(DWORD) && ids[0] == kProcessId);
        }

        // Both snapshot kinds are taken for the one process; a snapshot that fails is skipped.
        for (const DWORD flags : {TH32CS_SNAPPROCESS, TH32CS_SNAPMODULE}) {
            HANDLE snapshot = processes.CreateToolhelp32Snapshot(flags, kProcessId);
            if (snapshot == INVALID_HANDLE_VALUE) {
                continue;
            }
            if (flags == TH32CS_SNAPPROCESS) {
                PROCESSENTRY32W entry{};
                entry.dwSize = sizeof entry;
                for (BOOL more = processes.Process32FirstW(snapshot, &entry); more;
                     more = processes.Process32NextW(snapshot, &entry)) {
                    FUZZ_CHECK(entry.th32ProcessID == kProcessId && Terminated(entry.szExeFile, MAX_PATH));
                }
            } else {
                MODULEENTRY32W entry{};
                entry.dwSize = sizeof entry;
                for (BOOL more = processes.Module32FirstW(snapshot, &entry); more;
                     more = processes.Module32NextW(snapshot, &entry)) {
                    FUZZ_CHECK(Terminated(entry.szExePath, MAX_PATH) && Terminated(entry.szModule, 256));
                }
            }
            FUZZ_CHECK(processes.CloseHandle(snapshot));
        }

        // A null handle means the open failed; an opened handle is closed once it has been read.
        if (HANDLE opened = processes.OpenProcess(kQueryAndRead, FALSE, kProcessId)) {
            ReadOpenProcess(processes, opened);
            FUZZ_CHECK(processes.CloseHandle(opened));
        }
        // The process, token and snapshot handles were all closed above, so a count of zero shows
        // that none was kept inside.
        FUZZ_CHECK(processes.OpenHandles() == 0);
    }
    heap.CheckBound();
    return 0;
}
