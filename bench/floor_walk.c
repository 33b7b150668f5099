// SPDX-License-Identifier: GPL-2.0-or-later
/* The least a process walk with owners and command lines has to do: for every process,
 * read its stat (parent), its executable link, its cmdline and its status (owner), each
 * once, and print one line. compare_live_walk.sh times the engine's walks against it.
 * With --modules it also counts the process's files mapped executable, one query of the
 * maps file per mapping found and one past the last (the text where the kernel has no
 * such query): the least a walk that must know how many modules a process has can do,
 * as the PSAPI walk must.
 *   floor_walk [--quiet] [--modules]
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static char buffer[1 << 17];

/* Reads a whole per-process file in one call (the kernel makes these in one piece);
 * returns its length, or -1. */
static ssize_t ReadAt(int proc, const char* path)
{
    const int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const ssize_t got = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    if (got >= 0) {
        buffer[got] = '\0';
    }
    return got;
}

/* The maps file's query call (Linux 6.11). */
struct MapsQuery {
    uint64_t size, queryFlags, queryAddress, start, end, flags, pageSize, offset, inode;
    uint32_t deviceMajor, deviceMinor, nameSize, buildIdSize;
    uint64_t nameAddress, buildIdAddress;
};
#define MAPS_QUERY _IOWR('f', 17, struct MapsQuery)
#define QUERY_EXECUTABLE_FILES (0x04 | 0x10 | 0x20) /* executable, covering or next, file backed */

/* The number of mappings of files with execute permission, or -1. */
static long CountExecutableMappings(int proc, unsigned long pid)
{
    char path[48];
    snprintf(path, sizeof(path), "%lu/maps", pid);
    const int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    static char name[4200];
    long found = 0;
    uint64_t address = 0;
    for (;;) {
        struct MapsQuery query;
        memset(&query, 0, sizeof(query));
        query.size = sizeof(query);
        query.queryFlags = QUERY_EXECUTABLE_FILES;
        query.queryAddress = address;
        query.nameAddress = (uintptr_t)name;
        query.nameSize = sizeof(name);
        if (ioctl(fd, MAPS_QUERY, &query) != 0) {
            if (found == 0 && (errno == ENOTTY || errno == EINVAL)) {
                /* No query call: the text, a mapping a line, whose permissions
                 * ("r-xp") follow the first space; the kernel's own ([vdso]) count too. */
                int field = 0;
                int at = 0;
                ssize_t got;
                while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
                    for (ssize_t i = 0; i < got; ++i) {
                        const char c = buffer[i];
                        if (c == '\n') {
                            field = 0;
                        } else if (field == 0 && c == ' ') {
                            field = 1;
                            at = 0;
                        } else if (field == 1) {
                            found += at == 2 && c == 'x';
                            field = c == ' ' ? 2 : 1;
                            ++at;
                        }
                    }
                }
            }
            break;
        }
        ++found;
        address = query.end;
    }
    close(fd);
    return found;
}

int main(int argc, char** argv)
{
    int quiet = 0;
    int modules = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quiet") == 0) {
            quiet = 1;
        } else if (strcmp(argv[i], "--modules") == 0) {
            modules = 1;
        } else {
            fprintf(stderr, "usage: floor_walk [--quiet] [--modules]\n");
            return 2;
        }
    }
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = proc < 0 ? NULL : fdopendir(dup(proc));
    if (directory == NULL) {
        perror("/proc");
        return 1;
    }
    static char output[1 << 16];
    setvbuf(stdout, output, _IOFBF, sizeof(output));
    unsigned long processes = 0;
    const struct dirent* entry;
    while ((entry = readdir(directory)) != NULL) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        char* digitsEnd = NULL;
        const unsigned long pid = strtoul(entry->d_name, &digitsEnd, 10);
        if (*digitsEnd != '\0') {
            continue;
        }
        char path[48];
        snprintf(path, sizeof(path), "%lu/stat", pid);
        if (ReadAt(proc, path) <= 0) {
            continue; /* gone */
        }
        const char* nameEnd = strrchr(buffer, ')');
        unsigned long ppid = 0;
        if (nameEnd != NULL) {
            char state = 0;
            sscanf(nameEnd + 1, " %c %lu", &state, &ppid);
        }

        char executable[4096];
        snprintf(path, sizeof(path), "%lu/exe", pid);
        ssize_t linked = readlinkat(proc, path, executable, sizeof(executable) - 1);
        executable[linked < 0 ? 0 : linked] = '\0';

        snprintf(path, sizeof(path), "%lu/status", pid);
        unsigned long uid = 0;
        if (ReadAt(proc, path) > 0) {
            const char* line = strstr(buffer, "\nUid:");
            if (line != NULL) {
                sscanf(line + 5, "%*u %lu", &uid);
            }
        }

        /* Before the cmdline, which stays in the buffer until it is printed. */
        const long mapped = modules ? CountExecutableMappings(proc, pid) : 0;

        snprintf(path, sizeof(path), "%lu/cmdline", pid);
        ssize_t length = ReadAt(proc, path);
        for (ssize_t i = 0; i + 1 < length; ++i) {
            if (buffer[i] == '\0') {
                buffer[i] = ' ';
            }
        }
        const char* commandLine = length > 0 ? buffer : "";
        ++processes;
        if (!quiet && modules) {
            printf("%lu %lu %lu %ld %s %s\n", pid, ppid, uid, mapped, executable, commandLine);
        } else if (!quiet) {
            printf("%lu %lu %lu %s %s\n", pid, ppid, uid, executable, commandLine);
        }
    }
    closedir(directory);
    if (quiet) {
        printf("%lu processes\n", processes);
    }
    return 0;
}
