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
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/ProcFsParsers.h"
#include "platform/linux/ProcFsRead.h"

namespace sys {

// A process's /proc directory, shared by the handles opened on it one right after
// another, with what its executable link said when last read, and when.
struct CProcessDirectory {
    int Get() const { return file.Get(); }

    CFileDescriptor file;
    std::optional<procfs::ProcResult> executableResult;
    std::string executable;
    std::uint64_t executableReadAt = 0;  // milliseconds, monotonic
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

// An open process: its /proc directory, and what has been read through it. Each file
// is read at most once per handle; a handle lives for one step of a walk.
class CProcessHandle : public CLinuxHandle {
public:
    CProcessHandle() : CLinuxHandle(Kind::Process) {}

    DWORD processId = 0;
    DWORD access = 0;
    // Shared with other handles of the same process opened right after this one.
    std::shared_ptr<CProcessDirectory> directory;

    std::optional<procfs::ProcResult> executableResult;  // unset: not read yet
    std::string executable;
    std::optional<procfs::ProcStat> stat;
    std::optional<procfs::ProcStatus> status;
    std::optional<CProcessImage> image;
    bool modulesRead = false;
    std::vector<std::string> modules;  // the executable first
};

// A Toolhelp snapshot: the processes, or the modules of one process. The module list
// past the executable is read from maps only when the walk goes beyond it.
class CSnapshotHandle : public CLinuxHandle {
public:
    CSnapshotHandle() : CLinuxHandle(Kind::Snapshot) {}

    bool hasProcesses = false;
    std::vector<ToolhelpProcess> processes;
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
