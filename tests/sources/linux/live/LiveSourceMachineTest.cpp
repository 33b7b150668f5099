// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux source on the live machine: every process soundly named and timed while
// processes come and go, kernel threads in brackets, the program itself by its
// executable; the package maintainer as a process's company; the system and the user
// as Linux names them.
#include <gtest/gtest.h>

#include <limits.h>
#include <sys/inotify.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/live/LiveChildren.h"
#include "tests/sources/linux/live/LiveSource.h"

namespace fs = std::filesystem;

namespace {

// Twenty listings run while another thread keeps starting and stopping shells. In every listing,
// ids must rise strictly and each process must have a name and a non-zero creation time, even when
// processes vanish during the walk.
TEST(LiveSourceMachineTest, EveryProcessIsNamedAndTimedWhileProcessesComeAndGo)
{
    // Sets the C library locale to C.UTF-8 so the test does not depend on the environment it runs
    // in.
    std::setlocale(LC_ALL, "C.UTF-8");
    // Short-lived processes all the while the walks run.
    std::atomic<bool> stop = false;
    std::thread churn([&] {
        while (!stop) {
            if (auto child = live::CChild::Start("/bin/sh", {"/bin/sh", "-c", "echo running"})) {
                child->Stop();
            }
        }
    });
    CollectRequest request = live_source::OwnerAndCommandLine();
    request.modules = true;
    std::string failures;
    // The loop ends after the first walk that fails, so the report shows that walk's failures
    // alone.
    for (int walk = 0; walk < 20 && failures.empty(); ++walk) {
        const std::vector<ProcessFacts> processes = live_source::Processes(request);
        std::uint32_t previous = 0;
        for (const ProcessFacts& process : processes) {
            const std::string where = "walk " + std::to_string(walk) + ", process " + std::to_string(process.id);
            // A strict comparison: a repeated id also fails, not just one out of order.
            if (process.id <= previous) {
                failures += where + ": not after " + std::to_string(previous) + "\n";
            }
            previous = process.id;
            if (process.name.empty()) {
                failures += where + ": no name\n";
            }
            if (process.creationTime == 0) {
                failures += where + ": no creation time\n";
            }
        }
    }
    // The thread captures stop by reference, so it is stopped and joined before the locals go away
    // and before the check.
    stop = true;
    churn.join();
    EXPECT_EQ(failures, "");
}

// This program must be listed with its full executable path and its real parent. If pid 2 is
// kthreadd with parent 0, its children must have bracketed names and no command line; otherwise
// the test is skipped.
TEST(LiveSourceMachineTest, KernelThreadsInBracketsAndThisProgramByItsExecutable)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::vector<ProcessFacts> processes = live_source::Processes(live_source::OwnerAndCommandLine());
    const ProcessFacts* self = live_source::Find(processes, static_cast<std::uint32_t>(::getpid()));
    ASSERT_NE(self, nullptr);
    char own[PATH_MAX] = {};
    // readlink adds no terminator, so it may fill at most size - 1 bytes of the zeroed array,
    // keeping a final zero.
    ASSERT_GT(::readlink("/proc/self/exe", own, sizeof(own) - 1), 0);
    EXPECT_EQ(self->name, live::Wide(own));
    EXPECT_EQ(self->parentId, static_cast<std::uint32_t>(::getppid()));

    const ProcessFacts* kthreadd = live_source::Find(processes, 2);
    // A pid 2 that is missing or has a parent means kernel threads are not visible here, as in a
    // separate pid namespace.
    if (kthreadd == nullptr || kthreadd->parentId != 0) {
        GTEST_SKIP() << "no kernel threads in this process namespace";
    }
    EXPECT_EQ(kthreadd->name, L"[kthreadd]");
    for (const ProcessFacts& process : processes) {
        if (process.parentId == 2) {
            EXPECT_TRUE(process.name.starts_with(L"[") && process.name.ends_with(L"]")) << process.id;
            EXPECT_FALSE(process.commandLine.has_value()) << process.id;
        }
    }
}

// A copy of the shell in a directory of its own, and a dpkg database in which a
// package maintained by Kaspersky Lab lists it.
TEST(LiveSourceMachineTest, APackagesMaintainerIsTheCompanyOfTheProcessRunningItsFile)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    char base[] = "/tmp/package-vendor-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const fs::path root = base;
    char shell[PATH_MAX];
    // realpath resolves /bin/sh to the real binary, so copy_file copies the program itself rather
    // than a link.
    ASSERT_NE(::realpath("/bin/sh", shell), nullptr);
    const fs::path program = root / "opt" / "endpoint" / "bin" / "endpoint-agent";
    fs::create_directories(program.parent_path());
    fs::copy_file(shell, program);
    const fs::path admin = root / "dpkg";
    fs::create_directories(admin / "info");
    std::ofstream(admin / "status") << "Package: kesl\nStatus: install ok installed\nArchitecture: amd64\n"
                                       "Maintainer: Kaspersky Lab <support@example.com>\n"
                                       "Description: Kaspersky Endpoint Security for Linux\n";
    // The list has one path per line, and the copied program's absolute path is what the running
    // process's executable resolves to.
    std::ofstream(admin / "info" / "kesl.list") << "/.\n" << program.string() << "\n";
    sys::PackageSources packages;
    packages.dpkgDirectory = admin.string();
    // Only the dpkg database above is read for packages; rpm lookups are turned off.
    packages.rpm = false;
    {
        // The block ends the child's scope before the tree it runs from is removed.
        auto started = live::CChild::Start(program.string(), live::WaitingShellArguments(program.string()));
        ASSERT_TRUE(started.has_value());
        live::CChild child(std::move(*started));
        CollectRequest request;
        // Only version texts are asked for; Processes turns on the process listing itself.
        request.versionTexts = true;
        const std::vector<ProcessFacts> processes = live_source::Processes(request, packages);
        const ProcessFacts* facts = live_source::Find(processes, static_cast<std::uint32_t>(child.Pid()));
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->name, live::Wide(program.string()));
        // The company is the Maintainer's name without the part in angle brackets.
        EXPECT_EQ(facts->company, L"Kaspersky Lab");
        EXPECT_EQ(facts->description, L"Kaspersky Endpoint Security for Linux");
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// With the process listing turned off, the system part must still match uname, carry no Windows
// facts, name the effective user as passwd does and report the procfs back end. A distribution is
// expected only when /etc/os-release exists.
TEST(LiveSourceMachineTest, TheSystemAndTheUserAsLinuxNamesThem)
{
    sys::LinuxSourcePlaces places;
    places.packages = sys::PackageSources::None();
    sys::CLinuxSource source(places);
    CollectRequest request;
    request.processes = false;
    Snapshot snapshot;
    std::ostringstream messages;
    source.Collect(request, snapshot, messages);
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    ASSERT_TRUE(snapshot.system.kernel.has_value());
    EXPECT_EQ(snapshot.system.kernel->system, live::Wide(names.sysname));
    EXPECT_EQ(snapshot.system.kernel->release, live::Wide(names.release));
    EXPECT_FALSE(snapshot.system.windows.has_value());
    EXPECT_EQ(snapshot.user, live::Wide(live::PasswdName(::geteuid())));
    EXPECT_EQ(snapshot.backEnd, "procfs");
    if (fs::exists("/etc/os-release")) {
        EXPECT_FALSE(snapshot.system.kernel->distribution.empty());
    }
}

}  // namespace
