// SPDX-License-Identifier: GPL-2.0-or-later
// --output on Linux, for every kind of file it may name: a regular file replaced in
// one step with its mode and owner, a symbolic link followed to the file it names, a
// device, FIFO or socket written straight, a directory refused; and every failure
// named with the file as given and the system's reason, with nothing left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/cli/OutputFile.h"
#include "tests/app/CliRun.h"

namespace {

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct stat StatOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Names handed out in order: first the ones given, then fresh ones.
TemporaryNames NamesStartingWith(std::vector<fs::path> first)
{
    return [first, next = std::size_t{0}](const fs::path& target) mutable {
        return next < first.size() ? first[next++] : RandomTemporaryBeside(target);
    };
}

TEST(OutputFile, ARegularFileIsReplacedInOneStepKeepingItsModeAndOwner)
{
    TempDir dir;
    const fs::path target = dir.Path() / "kestrove.prom";
    WriteText(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    }
    const int reader = open(target.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    std::string error;
    ASSERT_TRUE(WriteOutputFile(target, "new\n", error)) << error;
    EXPECT_EQ(ReadFile(target), "new\n");
    char old[8] = {};
    EXPECT_EQ(pread(reader, old, sizeof(old) - 1, 0), 4) << "the reader keeps the old file whole";
    EXPECT_STREQ(old, "old\n");
    EXPECT_NE(StatOf(target).st_ino, [&] {
        struct stat info {};
        fstat(reader, &info);
        return info.st_ino;
    }());
    close(reader);
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(StatOf(target).st_uid, 65534u);
        EXPECT_EQ(StatOf(target).st_gid, 65534u);
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"kestrove.prom"});
    if (!root) {
        GTEST_SKIP() << "the owner is kept only when run as root; checked the mode only";
    }
}

TEST(OutputFile, ANewFileGetsTheModeOfAnyNewFile)
{
    TempDir dir;
    const mode_t previous = umask(022);
    std::string error;
    const bool written = WriteOutputFile(dir.Path() / "new.json", "{}\n", error);
    umask(previous);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(StatOf(dir.Path() / "new.json").st_mode & 07777, 0644u);
}

// Whatever is at a temporary name (a link to a file, a link to where a file would be
// made, a file) stays as it was; the next name is taken.
TEST(OutputFile, ALinkPlantedAtTheTemporaryNameIsNeitherFollowedNorChanged)
{
    TempDir dir;
    const fs::path target = dir.Path() / "kestrove.prom";
    const fs::path victim = dir.Path() / "victim";
    WriteText(victim, "keep\n");
    const fs::path toVictim = dir.Path() / ".planted-1";
    const fs::path dangling = dir.Path() / ".planted-2";
    const fs::path file = dir.Path() / ".planted-3";
    fs::create_symlink(victim, toVictim);
    fs::create_symlink(dir.Path() / "made-through-link", dangling);
    WriteText(file, "planted\n");

    std::string error;
    ASSERT_TRUE(WriteOutputFile(target, "new\n", error, NamesStartingWith({toVictim, dangling, file}))) << error;
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(ReadFile(victim), "keep\n");
    EXPECT_EQ(fs::read_symlink(toVictim), victim);
    EXPECT_EQ(fs::read_symlink(dangling), dir.Path() / "made-through-link");
    EXPECT_EQ(ReadFile(file), "planted\n");
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{".planted-1", ".planted-2", ".planted-3", "kestrove.prom", "victim"}));

    // Every name taken: the run gives up, the target as it was.
    const std::vector<fs::path> planted(8, toVictim);
    EXPECT_FALSE(WriteOutputFile(target, "newer\n", error, NamesStartingWith(planted)));
    EXPECT_EQ(error, "cannot write '" + target.string() + "': File exists");
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(ReadFile(victim), "keep\n");
}

TEST(OutputFile, ASymbolicLinkIsFollowedAndTheFileItNamesReplaced)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "real");
    const fs::path real = dir.Path() / "real" / "kestrove.prom";
    WriteText(real, "old\n");
    ASSERT_EQ(chmod(real.c_str(), 0604), 0);
    // A relative link to a relative link: each is read from its own folder.
    fs::create_symlink("real/kestrove.prom", dir.Path() / "first");
    fs::create_symlink("first", dir.Path() / "second");

    std::string error;
    ASSERT_TRUE(WriteOutputFile(dir.Path() / "second", "new\n", error)) << error;
    EXPECT_EQ(ReadFile(real), "new\n");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "second"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "first"));
    EXPECT_EQ(StatOf(real).st_mode & 07777, 0604u);
    EXPECT_EQ(Names(dir.Path() / "real"), std::vector<std::string>{"kestrove.prom"});

    // A link to a file not there yet makes it; a loop of links is an error.
    fs::create_symlink("real/later.json", dir.Path() / "later");
    ASSERT_TRUE(WriteOutputFile(dir.Path() / "later", "{}\n", error)) << error;
    EXPECT_EQ(ReadFile(dir.Path() / "real" / "later.json"), "{}\n");
    fs::create_symlink("loop", dir.Path() / "loop");
    EXPECT_FALSE(WriteOutputFile(dir.Path() / "loop", "x", error));
    EXPECT_EQ(error, "cannot write '" + (dir.Path() / "loop").string() + "': Too many levels of symbolic links");
}

// What a descriptor holds now, without waiting for more: the FIFO and socket tests
// end, not hang, when the bytes went elsewhere.
std::string Available(int fd)
{
    std::string bytes;
    char buffer[256];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

TEST(OutputFile, AFifoIsWrittenStraightWithNoTemporaryFile)
{
    TempDir dir;
    const fs::path fifo = dir.Path() / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading first, so that the writer does not wait for a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    const bool written = WriteOutputFile(fifo, "through the pipe\n", error);
    const std::string received = Available(reader);
    close(reader);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(received, "through the pipe\n");
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, ASocketIsConnectedToAndWrittenStraight)
{
    TempDir dir;
    const fs::path path = dir.Path() / "socket";
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(server, 1), 0);
    // The connection waits in the backlog, its bytes in the socket's buffer.
    std::string error;
    const bool written = WriteOutputFile(path, "through the socket\n", error);
    const int client = accept(server, nullptr, nullptr);
    const std::string received = client >= 0 ? Available(client) : std::string();
    close(client);
    close(server);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(received, "through the socket\n");
    EXPECT_TRUE(S_ISSOCK(StatOf(path).st_mode));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"socket"});
}

class OutputFileCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"processes.txt", "services.txt"}) {
            fs::copy_file(fs::path(KESTROVE_TEST_DATA) / "reports" / file, m_dir.Path() / file);
        }
    }
    CliRun Write(const std::string& output)
    {
        return RunCli(m_dir.Path(), {"--emulation", "--format", "plain", "--output", output});
    }
    TempDir m_dir;
};

// Each failure names the file as the user gave it and the system's reason, in one line
// and with status 1; nothing is left beside the file.
TEST_F(OutputFileCli, AWriteErrorNamesTheFileAndTheReason)
{
    fs::create_directories(m_dir.Path() / "folder" / "inside");
    const struct {
        std::string output;
        std::string reason;
    } cases[] = {
        {"no-such-dir/kestrove.txt", "No such file or directory"},
        {"folder", "Is a directory"},
        {"folder/", "Is a directory"},
        {"no-such-dir/", "Is a directory"},
    };
    for (const auto& c : cases) {
        const CliRun run = Write(c.output);
        EXPECT_EQ(run.status, 1) << c.output;
        EXPECT_EQ(run.err, "kestrove-cli: cannot write '" + c.output + "': " + c.reason + "\n");
    }
    EXPECT_EQ(Names(m_dir.Path()),
              (std::vector<std::string>{"folder", "processes.txt", "services.txt", "stderr.bin", "stdout.bin"}));
    EXPECT_EQ(Names(m_dir.Path() / "folder"), std::vector<std::string>{"inside"});
}

TEST_F(OutputFileCli, StandardOutputClosedOrFullIsAnErrorWithTheReason)
{
    const struct {
        fs::path standardOutput;
        std::string reason;
    } cases[] = {
        {"/dev/full", "No space left on device"},
        {"", "Bad file descriptor"},  // closed
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--emulation", "--format", "plain"}, {"--emulation", "--format", "json"},
              {"--help"}}) {
            const CliRun run = RunCliWritingTo(m_dir.Path(), args, c.standardOutput);
            EXPECT_EQ(run.status, 1) << c.standardOutput << " " << args.back();
            EXPECT_EQ(run.err, "kestrove-cli: cannot write to standard output: " + c.reason + "\n") << args.back();
        }
    }
}

// Root's runs in a mount namespace of their own, with a small tmpfs at /dev that holds
// made-up null and full devices, and another as a full disk: the real /dev is never
// touched, whatever the program does.
class PrivateMounts : public OutputFileCli {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root: a mount namespace, a tmpfs and device nodes of its own";
        }
        OutputFileCli::SetUp();
    }

    // Runs the script under sh in a private mount namespace, with $CLI the program and
    // $DIR the test's folder; returns what it printed.
    std::string InPrivateNamespace(const std::string& script)
    {
        const fs::path file = m_dir.Path() / "script.sh";
        WriteText(file, "set -e\nmount --make-rprivate /\n" + script);
        const std::string command = "CLI='" + std::string(KESTROVE_CLI) + "' DIR='" + m_dir.Path().string() +
                                    "' unshare --mount sh " + file.string() + " 2>&1";
        std::string printed;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
                printed.append(buffer, got);
            }
            pclose(pipe);
        }
        fs::remove(file);
        return printed;
    }
};

TEST_F(PrivateMounts, DevNullStaysACharacterDeviceAndDevFullGivesNoSpaceLeft)
{
    const std::string printed = InPrivateNamespace(
        "mount -t tmpfs -o size=64k,mode=755 kestrove-test-dev /dev\n"
        "mknod -m 666 /dev/null c 1 3\n"
        "mknod -m 666 /dev/full c 1 7\n"
        "cd \"$DIR\"\n"
        "status=0; \"$CLI\" --emulation --output /dev/null 2>err-null || status=$?; echo \"null: $status\"\n"
        "status=0; \"$CLI\" --emulation --output /dev/full 2>err-full || status=$?; echo \"full: $status\"\n"
        "stat -c '%n %F %t,%T' /dev/null /dev/full\n"
        "ls -A /dev\n");
    EXPECT_EQ(printed,
              "null: 0\n"
              "full: 1\n"
              "/dev/null character special file 1,3\n"
              "/dev/full character special file 1,7\n"
              "full\n"
              "null\n");
    EXPECT_EQ(ReadFile(m_dir.Path() / "err-null"), "Number of processes: n.a.\n");
    EXPECT_EQ(ReadFile(m_dir.Path() / "err-full"), "kestrove-cli: cannot write '/dev/full': No space left on device\n");
}

TEST_F(PrivateMounts, AFullDiskKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // One page: the old file fills it, so the new one cannot be written.
    const std::string printed = InPrivateNamespace(
        "mkdir -p \"$DIR/disk\"\n"
        "mount -t tmpfs -o size=4k kestrove-test-disk \"$DIR/disk\"\n"
        "echo old > \"$DIR/disk/kestrove.txt\"\n"
        "cd \"$DIR\"\n"
        "status=0; \"$CLI\" --emulation --output disk/kestrove.txt 2>err || status=$?; echo \"status: $status\"\n"
        "ls -A disk\n"
        "cat disk/kestrove.txt\n");
    EXPECT_EQ(printed, "status: 1\nkestrove.txt\nold\n");
    EXPECT_EQ(ReadFile(m_dir.Path() / "err"), "kestrove-cli: cannot write 'disk/kestrove.txt': No space left on device\n");
}

}  // namespace
