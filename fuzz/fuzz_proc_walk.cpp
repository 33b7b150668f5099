// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux source's process walk on a made-up /proc tree whose files come from the
// input: /proc/stat, and a process's stat, status, cmdline, maps and executable link,
// each there or not. Nothing may crash or read past what the files hold, and what the
// walk keeps must hold together.
#include <fcntl.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sources/linux/procfs/ProcessWalk.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kProcessId = 4242;

// The tree lives for the whole run, one per fuzzing process.
const fs::path& Root()
{
    static const fs::path root = [] {
        fs::path path = fs::temp_directory_path() / ("kestrove-fuzz-walk-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path / std::to_string(kProcessId));
        std::atexit([] { fs::remove_all(Root()); });
        return path;
    }();
    return root;
}

void Put(const fs::path& file, bool present, const std::string& content)
{
    ::unlink(file.c_str());
    if (!present) {
        return;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
    ::close(fd);
}

void PutLink(const fs::path& link, bool present, const std::string& target)
{
    ::unlink(link.c_str());
    if (present && !target.empty() && target.find('\0') == std::string::npos) {
        ::symlink(target.c_str(), link.c_str());
    }
}

// Texts of every file: its path's length, so a mix-up of files would show.
class CLengthTexts : public sys::procfs::CFileTexts {
public:
    void TextsOf(std::string_view path, std::wstring& company, std::wstring& description) override
    {
        FUZZ_CHECK(!path.empty());
        company = std::to_wstring(path.size());
        description.clear();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    FuzzedDataProvider input(data, size);
    const fs::path& root = Root();
    const fs::path process = root / std::to_string(kProcessId);
    const std::uint8_t present = input.ConsumeIntegral<std::uint8_t>();
    Put(root / "stat", present & 1, input.ConsumeRandomLengthString());
    Put(process / "stat", present & 2, input.ConsumeRandomLengthString());
    Put(process / "status", present & 4, input.ConsumeRandomLengthString());
    Put(process / "maps", present & 8, input.ConsumeRandomLengthString());
    PutLink(process / "exe", present & 16, input.ConsumeRandomLengthString());
    Put(process / "cmdline", present & 32, input.ConsumeRemainingBytesAsString());

    {
        sys::CLocaleCodePage codePage;
        sys::CAccountNames accounts;
        sys::procfs::CProcessWalk walk(root.string(), codePage, accounts);
        CLengthTexts texts;
        std::vector<ProcessFacts> processes;
        FUZZ_CHECK(walk.Walk({true, true, true}, &texts, processes).Ok());
        FUZZ_CHECK(processes.size() <= 1);
        for (const ProcessFacts& facts : processes) {
            FUZZ_CHECK(facts.id == kProcessId);
            FUZZ_CHECK(!facts.name.empty());
            FUZZ_CHECK(facts.creationTime != 0);
            // The executable first; every module's texts asked for.
            for (const ModuleFacts& module : facts.modules) {
                FUZZ_CHECK(!module.company.empty());
            }
            if (!facts.modules.empty()) {
                FUZZ_CHECK(facts.modules.front().path == facts.name);
            }
            FUZZ_CHECK(facts.modulesRead == Outcome::Ok || facts.modules.size() <= 1);
        }
    }
    heap.CheckBound();
    return 0;
}
