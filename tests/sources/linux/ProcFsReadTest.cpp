// SPDX-License-Identifier: GPL-2.0-or-later
// Reading /proc-like files and links through a directory descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sources/linux/system/FileDescriptor.h"
#include "sources/linux/procfs/ProcFsRead.h"

namespace fs = std::filesystem;
using sys::procfs::ProcResult;

namespace {

TEST(ProcFsRead, LinksAreReadWholeUpToTheLongestThereIs)
{
    // The directory name carries the process id so parallel runs do not share a tree, and
    // remove_all first clears what an earlier run with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("kestrove-links-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::string longest = "/";
    // Each pass adds two characters, so with Linux's PATH_MAX of 4096 the loop stops at 4097
    // characters and the resize below keeps 4095, one short of the limit that counts the
    // terminator.
    while (longest.size() < PATH_MAX) {
        longest += "a/";
    }
    longest.resize(PATH_MAX - 1);  // the longest a link can be
    // Five characters of prefix and 300 of 'x' make a 305-character target, between the short one
    // and the longest.
    const std::string pastFirstRoom = "/opt/" + std::string(300, 'x');
    fs::create_symlink("/usr/bin/short", root / "short");
    fs::create_symlink(pastFirstRoom, root / "past-first-room");
    fs::create_symlink(longest, root / "longest");
    // A regular file is no link: it must come back as Failed, unlike the missing name, which is
    // Gone.
    std::ofstream(root / "plain") << "not a link";

    // O_DIRECTORY makes the open fail on anything but a directory, and every name below is looked
    // up relative to this descriptor.
    const sys::CFileDescriptor directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory.Valid());
    struct Case {
        const char* name;
        ProcResult result;
        std::string target;
    } cases[] = {{"short", ProcResult::Ok, "/usr/bin/short"},
                 {"past-first-room", ProcResult::Ok, pastFirstRoom},
                 {"longest", ProcResult::Ok, longest},
                 {"missing", ProcResult::Gone, ""},
                 {"plain", ProcResult::Failed, ""}};
    for (const Case& c : cases) {
        // Prefilled so each case shows the target is replaced, and emptied when the result is Gone
        // or Failed.
        std::string target = "left over";
        EXPECT_EQ(sys::procfs::ReadLinkAt(directory.Get(), c.name, target), c.result) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
    }
    fs::remove_all(root);
}

// Files around the size of the first read (a page), read whole or cut at the limit,
// into one buffer reused from the longest down: nothing of an earlier file may remain.
TEST(ProcFsRead, FilesAroundAPageAreReadWholeOrCutIntoAReusedBuffer)
{
    // The same per-process directory scheme as for the links, cleared before use.
    const fs::path root = fs::temp_directory_path() / ("kestrove-files-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const sys::CFileDescriptor directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory.Valid());
    // A text whose every byte says where it stands, so a shifted or stale piece shows.
    const auto text = [](std::size_t size) {
        std::string made(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // Position i maps to a letter: i=0 gives 'a' and i=1 gives 'h'. The i/251 term shifts
            // the sequence every 251 bytes, so byte 251 is 'q' where the plain 26-letter cycle
            // would give 'p'.
            made[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        }
        return made;
    };
    struct Case {
        std::size_t size;
        std::size_t maxBytes;
    };
    // The first seven sizes sit around a page under a 16 MiB limit and must come back whole. The
    // next five have limits at or below their size, so only a prefix comes back: {5000, 10} keeps
    // the first 10 bytes. content.substr(0, maxBytes) covers both kinds.
    const Case cases[] = {
        {200000, 1u << 24}, {8193, 1u << 24}, {4097, 1u << 24}, {4096, 1u << 24}, {4095, 1u << 24},
        {1, 1u << 24},      {0, 1u << 24},    {5000, 4096},     {5000, 10},       {100000, 6000},
        {4096, 4096},       {300, 4096},
    };
    // One buffer for every case, starting with the 200000-byte file, so each later and shorter
    // read must shrink it rather than overwrite its start.
    std::string buffer;
    // Both ways of ending a read must give the same bytes on a regular file.
    for (const sys::procfs::ReadEnd end : {sys::procfs::ReadEnd::EndOfFile, sys::procfs::ReadEnd::ShortRead}) {
        for (const Case& c : cases) {
            const std::string content = text(c.size);
            // Truncation replaces the previous case's file instead of leaving a longer tail
            // behind.
            std::ofstream(root / "file", std::ios::binary | std::ios::trunc) << content;
            ASSERT_EQ(sys::procfs::ReadFileAt(directory.Get(), "file", buffer, c.maxBytes, end), ProcResult::Ok);
            EXPECT_EQ(buffer, content.substr(0, c.maxBytes)) << c.size << " bytes, at most " << c.maxBytes;
        }
    }
    // With the default limit and end, a missing file is Gone and empties a buffer that still held
    // the last 300-byte case.
    EXPECT_EQ(sys::procfs::ReadFileAt(directory.Get(), "missing", buffer), ProcResult::Gone);
    EXPECT_TRUE(buffer.empty());
    fs::remove_all(root);
}

}  // namespace
