// SPDX-License-Identifier: GPL-2.0-or-later
/* The least a process walk with owners and command lines has to do: for every process,
 * read its stat (parent), its executable link, its cmdline and its status (owner), each
 * once, and print one line. compare_live_walk.sh times the engine's walks against it.
 *   floor_walk [--quiet]
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

int main(int argc, char** argv)
{
    const int quiet = argc > 1 && strcmp(argv[1], "--quiet") == 0;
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

        snprintf(path, sizeof(path), "%lu/cmdline", pid);
        ssize_t length = ReadAt(proc, path);
        for (ssize_t i = 0; i + 1 < length; ++i) {
            if (buffer[i] == '\0') {
                buffer[i] = ' ';
            }
        }
        ++processes;
        if (!quiet) {
            printf("%lu %lu %lu %s %s\n", pid, ppid, uid, executable, length > 0 ? buffer : "");
        }
    }
    closedir(directory);
    if (quiet) {
        printf("%lu processes\n", processes);
    }
    return 0;
}
