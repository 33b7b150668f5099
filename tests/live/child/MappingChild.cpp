// SPDX-License-Identifier: GPL-2.0-or-later
// A child for the module tests: it maps a data file, loads a library with dlopen and
// keeps executable shared memory without a file (a memfd, as a JIT has), then says
// it runs and waits for its input to end.
//   kestrove_mapping_child DATA-FILE LIBRARY
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA-FILE LIBRARY\n", argv[0]);
        return 2;
    }
    const int data = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (data < 0 || ::fstat(data, &status) != 0 || status.st_size == 0 ||
        ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, data, 0) == MAP_FAILED) {
        std::perror(argv[1]);
        return 1;
    }
    if (::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL) == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    const int memory = ::memfd_create("jit-code", MFD_CLOEXEC);
    if (memory < 0 || ::ftruncate(memory, 4096) != 0) {
        std::perror("memfd");
        return 1;
    }
    // Executable where the system allows it, else as data: a module in neither case.
    if (::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_SHARED, memory, 0) == MAP_FAILED &&
        ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, memory, 0) == MAP_FAILED) {
        std::perror("mmap memfd");
        return 1;
    }
    std::printf("running\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
