// SPDX-License-Identifier: GPL-2.0-or-later
// Reading /proc-like files and links through a directory descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/FileDescriptor.h"
#include "platform/linux/ProcFsRead.h"

namespace fs = std::filesystem;
using sys::procfs::ProcResult;

namespace {

TEST(ProcFsRead, LinksAreReadWholeUpToTheLongestThereIs)
{
    // The process id keeps parallel runs apart; remove_all clears what an earlier run with the
    // same id left.
    const fs::path root = fs::temp_directory_path() / ("kestrove-links-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::string longest = "/";
    // Appends "a/" until the string reaches PATH_MAX, then cuts it to PATH_MAX - 1; with a
    // PATH_MAX of 4096, the target is 4095 characters.
    while (longest.size() < PATH_MAX) {
        longest += "a/";
    }
    longest.resize(PATH_MAX - 1);  // the longest a link can be
    // A 305-character target between the short and the longest cases.
    const std::string pastFirstRoom = "/opt/" + std::string(300, 'x');
    fs::create_symlink("/usr/bin/short", root / "short");
    fs::create_symlink(pastFirstRoom, root / "past-first-room");
    fs::create_symlink(longest, root / "longest");
    // A regular file, which readlink refuses, so ReadLinkAt must report Failed.
    std::ofstream(root / "plain") << "not a link";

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
        // Starting from "left over" proves that ReadLinkAt empties the output on Gone and Failed
        // rather than keeping the old text.
        std::string target = "left over";
        EXPECT_EQ(sys::procfs::ReadLinkAt(directory.Get(), c.name, target), c.result) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
    }
    fs::remove_all(root);
}

}  // namespace
