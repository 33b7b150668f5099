// SPDX-License-Identifier: GPL-2.0-or-later
// The handles the Linux process calls hand out (processes, snapshots, tokens), and
// the table that owns them until CloseHandle. A handle's value is a number the table
// hands out once in a run, never an object's address: a closed handle stays unknown
// even when a new object is made where the old one was, so a stale or made-up handle
// fails instead of reaching another object or freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CallConventions.h"
#include "platform/ProcessImage.h"
#include "platform/Types.h"
#include "sources/linux/system/FileDescriptor.h"
#include "sources/linux/procfs/ProcFsParsers.h"
#include "sources/linux/procfs/ProcFsRead.h"

namespace sys {

namespace procfs {
// The system error number a failed access reports (gone: ERROR_INVALID_PARAMETER, as
// for a process id that names no process; denied: ERROR_ACCESS_DENIED).
DWORD ErrorOf(ProcResult result);
}  // namespace procfs

// A process's /proc directory and what has been read from it. The handles opened on
// a process one right after another (a walk opens the same process several times for
// one record) share it, so that each file is read once for them all; unset results
// are files not read yet.
struct CProcessDirectory {
    int Get() const { return file.Get(); }

    // The directory, once pinned: the reads in a row right after the open take the
    // files' paths, a later read opens it (CLinuxProcesses::ReachFile).
    CFileDescriptor file;
    DWORD processId = 0;
    std::uint64_t openedAt = 0;  // milliseconds, monotonic

    std::optional<procfs::ProcResult> executableResult;
    std::string executable;
    std::optional<procfs::ProcResult> statResult;
    procfs::ProcStat stat;
    std::optional<procfs::ProcResult> statusResult;
    procfs::ProcStatus status;
    std::optional<procfs::ProcResult> commandLineResult;
    std::string commandLine;  // as cmdline holds it, arguments ended by zeros
    std::optional<CProcessImage> image;
    std::optional<procfs::ProcResult> modulesResult;
    std::vector<std::string> modules;  // the executable first
};

class CLinuxHandle {
public:
    enum class Kind { Process, Snapshot, Token };

    explicit CLinuxHandle(Kind kind) : m_kind(kind) {}
    CLinuxHandle(const CLinuxHandle&) = delete;
    CLinuxHandle& operator=(const CLinuxHandle&) = delete;
    virtual ~CLinuxHandle() = default;

    Kind HandleKind() const { return m_kind; }

private:
    Kind m_kind;
};

// An open process: its /proc directory with what has been read from it, and the
// rights it was opened with. A handle lives for one step of a walk.
class CProcessHandle : public CLinuxHandle {
public:
    CProcessHandle() : CLinuxHandle(Kind::Process) {}

    DWORD processId = 0;
    DWORD access = 0;
    std::shared_ptr<CProcessDirectory> directory;
};

// A Toolhelp snapshot: the processes, or the modules of one process. A process
// snapshot keeps what it read of each process (stat, the executable link, cmdline
// where the link cannot be read) for the walk's open of that process, so that the
// walk reads each file once. The module list past the executable is read from maps
// only when the walk goes beyond it.
class CSnapshotHandle : public CLinuxHandle {
public:
    CSnapshotHandle() : CLinuxHandle(Kind::Snapshot) {}

    bool hasProcesses = false;
    std::vector<ToolhelpProcess> processes;  // by ascending id
    std::vector<std::unique_ptr<CProcessDirectory>> reads;  // one per process, until taken
    std::size_t processCursor = 0;  // the next to hand out

    bool hasModules = false;
    DWORD moduleProcessId = 0;
    std::shared_ptr<CProcessDirectory> directory;
    bool modulesRead = false;
    std::vector<std::string> modules;  // the executable first
    std::size_t moduleCursor = 0;  // the next to hand out
};

class CTokenHandle : public CLinuxHandle {
public:
    explicit CTokenHandle(std::uint32_t uid) : CLinuxHandle(Kind::Token), userId(uid) {}

    std::uint32_t userId;
};

class CLinuxHandles {
public:
    HANDLE Add(std::unique_ptr<CLinuxHandle> handle);

    // The handle's object when it is in the table and of that kind, else null.
    template <typename T>
    T* Find(HANDLE handle, CLinuxHandle::Kind kind) const
    {
        const auto found = m_handles.find(handle);
        if (found == m_handles.end() || found->second->HandleKind() != kind) {
            return nullptr;
        }
        return static_cast<T*>(found->second.get());
    }

    bool Close(HANDLE handle);
    std::size_t Count() const { return m_handles.size(); }

private:
    std::unordered_map<HANDLE, std::unique_ptr<CLinuxHandle>> m_handles;
    std::uintptr_t m_issued = 0;  // handles handed out so far
};

}  // namespace sys
