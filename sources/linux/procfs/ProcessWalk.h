// SPDX-License-Identifier: GPL-2.0-or-later
// The processes of /proc, read straight into the listing model, as ps reads them.
//
// Which files a process's facts come from (only the ones a listing asks for are read):
//
//   fact                          file
//   id                            the /proc directory's name
//   parent, times, kernel thread  stat (always)
//   name                          the exe link (always; not for kernel threads), and
//                                 cmdline when the link cannot be read
//   working set                   status (always)
//   owner                         status (Uid: the effective one)
//   command line                  cmdline
//   modules                       the exe link and maps
//
// A process's files are read one after another by their paths below /proc ("PID/stat"),
// as ps reads them, without a descriptor of the process's directory: Linux hands out
// ids in turn, so an id names another process only after the whole range has been used,
// never between the reads of one process.
//
// Rights are those ps has: stat, status and cmdline may be read by every user, so every
// user sees every process's command line, owner, times and memory; the exe link and
// maps of another user's process are refused (AccessDenied: the name then comes from
// stat and cmdline, and the modules stay empty).
//
// A process that ends while the walk is at it:
//   - before its stat is read: left out of the listing;
//   - after: kept with what was read; the details that went with it stay empty, and
//     the Outcome of those asked for is Gone. A process whose exe link is gone while
//     it is neither a kernel thread nor a zombie has ended.
// Kernel threads and zombies have no executable, no command line and no modules: their
// name is "[comm]", as ps shows them, and their modules list is empty (Ok).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/ProcessFacts.h"
#include "snapshot/ReadResult.h"
#include "sources/linux/procfs/ProcFsParsers.h"
#include "sources/linux/procfs/ProcFsRead.h"
#include "sources/linux/system/AccountNames.h"
#include "sources/linux/system/FileDescriptor.h"
#include "text/LocaleCodePage.h"

namespace sys::procfs {

// The files of a process directory, as bits.
enum ProcFile : unsigned {
    kStatFile = 1,
    kExeLink = 2,
    kStatusFile = 4,
    kCmdlineFile = 8,
    kMapsFile = 16,
};

// What a walk reads besides id, parent, name, times and working set.
struct ProcessRequest {
    bool owner = false;
    bool commandLine = false;
    bool modules = false;
};

// The files a request makes the walk read of every process (the cmdline of a process
// whose exe link cannot be read is read for its name whatever the request).
unsigned FilesFor(const ProcessRequest& request);

// Company and description of a file by its path, for the executable and the modules.
class CFileTexts {
public:
    virtual ~CFileTexts() = default;
    virtual void TextsOf(std::string_view path, std::wstring& company, std::wstring& description) = 0;
};

class CProcessWalk {
public:
    // procRoot: where the process directories are ("/proc"; tests make trees of their
    // own). Names and text are decoded by codePage, owners named by accounts; both
    // outlive the walk.
    CProcessWalk(std::string procRoot, CLocaleCodePage& codePage, CAccountNames& accounts);

    // Every process, by ascending id. texts, when given, names the company and
    // description of each executable and module. Failed (with the errno) when /proc
    // cannot be listed; processes is then empty.
    ReadResult Walk(const ProcessRequest& request, CFileTexts* texts, std::vector<ProcessFacts>& processes);

    // The longest command line kept, in bytes: a longer one (the kernel gives all of a
    // process's argument area, which may be megabytes) is cut there and ends in "…".
    static constexpr std::size_t kMaxCommandLineBytes = std::size_t{2} << 20;

private:
    // Reads one process into facts; false when it was gone before its stat was read.
    bool ReadProcess(std::uint32_t pid, const ProcessRequest& request, CFileTexts* texts, ProcessFacts& facts);
    // "PID/file" below the /proc descriptor.
    const char* PathOf(const char* file);
    std::uint64_t ToFileTime(std::uint64_t ticks, std::uint64_t offset) const;
    // The creation time of a process that started ticks after boot.
    std::uint64_t CreationTime(std::uint64_t ticks) const;
    void ReadBootTime();

    std::string m_procRoot;
    CLocaleCodePage& m_codePage;
    CAccountNames& m_accounts;
    CFileDescriptor m_procFd;
    std::uint64_t m_ticksPerSecond = 100;
    std::uint64_t m_bootTime100ns = 0;  // since 1601, as the times are given

    std::string m_buffer;  // reused for every file read
    std::string m_commandLine;
    std::string m_executable;
    std::vector<std::string> m_mappings;
    std::vector<std::string> m_moduleFiles;
    std::vector<std::uint32_t> m_ids;
    char m_path[40] = {};
    char* m_pathFile = m_path;  // where the file name goes after "PID/"
};

}  // namespace sys::procfs
