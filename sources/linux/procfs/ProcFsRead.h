// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the files of a /proc process directory through its directory descriptor,
// so that every read after the open refers to the same process: once it has ended
// the reads fail instead of reaching a new process that took its id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sources/linux/system/FileDescriptor.h"

namespace sys::procfs {

// What an access to /proc came to; errno values are mapped to these few.
enum class ProcResult {
    Ok,
    Gone,         // the process (or the file) no longer exists
    Denied,       // the caller may not read it
    NoResources,  // out of descriptors or memory
    Failed,       // anything else
};

ProcResult ResultOfErrno(int error);

// Opens the directory of a process below the /proc descriptor, as a path descriptor:
// it serves to open and read files below it, not to list them.
ProcResult OpenProcessDirectory(int procFd, std::uint32_t pid, CFileDescriptor& directory);

// How a read of a file knows it has all of it. The per-process files that are made in
// one piece when read (stat, status, cmdline) are whole after a short read, which
// saves the read that would only see the end.
enum class ReadEnd { EndOfFile, ShortRead };

// Reads a whole file (at most maxBytes) below a directory into buffer, which keeps its
// capacity between reads.
ProcResult ReadFileAt(int directoryFd, const char* name, std::string& buffer, std::size_t maxBytes = 1u << 24,
                      ReadEnd end = ReadEnd::EndOfFile);

// The same for a file already open, read from where it stands.
ProcResult ReadOpenFile(int fd, std::string& buffer, std::size_t maxBytes = 1u << 24, ReadEnd end = ReadEnd::EndOfFile);

// The names of the file mappings with execute permission, in address order, asked of
// an open maps file with its query call (Linux 6.11 on): the kernel then looks at the
// executable mappings alone instead of writing out every mapping as text. False, with
// nothing read from the file, where the call is missing.
bool QueryExecutableMappings(int mapsFd, std::vector<std::string>& names);

// Reads a symbolic link below a directory into target; a link of PATH_MAX bytes or
// more, which neither the kernel nor a file system holds, fails.
ProcResult ReadLinkAt(int directoryFd, const char* name, std::string& target);

}  // namespace sys::procfs
