// SPDX-License-Identifier: GPL-2.0-or-later
// /proc/PID/cmdline on arbitrary bytes: the command line as ps joins it, and the
// process image the engine reads it from, which must give back as much of it as the
// image's 16-bit length field holds, cut only between characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/LittleEndian.h"
#include "platform/ProcessImage.h"
#include "text/Utf16.h"
#include "text/Utf8.h"
#include "platform/linux/CommandLineImage.h"
#include "sources/linux/procfs/ProcFsParsers.h"

namespace {

using Layout = sys::ProcessImageLayout;

// The command line as the engine finds it: from the basic information block to the
// environment block, the parameters and the text.
std::wstring ReadBack(const sys::CProcessImage& image, bool& present)
{
    present = false;
    const auto basic = sys::BasicInformation(1, 0);
    const ADDRESS32 environment = sys::ReadLe32(basic.data() + Layout::kEnvironmentBlockAddressOffset);
    std::uint8_t block[Layout::kEnvironmentBlockSize];
    FUZZ_CHECK(image.Read(environment, block, sizeof block) == sizeof block);
    std::uint8_t parameters[Layout::kParametersSize];
    FUZZ_CHECK(image.Read(sys::ReadLe32(block + Layout::kParametersAddressOffset), parameters, sizeof parameters) ==
               sizeof parameters);
    const std::uint16_t length = sys::ReadLe16(parameters + Layout::kCommandLineLengthOffset);
    const std::uint16_t maximum = sys::ReadLe16(parameters + Layout::kCommandLineMaximumLengthOffset);
    if (maximum == 0) {
        return {};
    }
    FUZZ_CHECK(length % 2 == 0 && length + 2u == maximum);
    std::vector<std::uint8_t> text(maximum);
    FUZZ_CHECK(image.Read(sys::ReadLe32(parameters + Layout::kCommandLineAddressOffset), text.data(), maximum) ==
               maximum);
    FUZZ_CHECK(text[length] == 0 && text[length + 1] == 0);
    present = true;
    return sys::Utf16LeToWide(text.data(), length);
}

std::size_t Utf16Units(std::wstring_view text)
{
    std::size_t units = 0;
    for (const wchar_t c : text) {
        units += !sys::kWideIsUtf16 && sys::NeedsSurrogatePair(sys::WideValue(c)) ? 2 : 1;
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string joined = sys::procfs::JoinCommandLine(bytes);
    FUZZ_CHECK(joined.size() <= size);
    FUZZ_CHECK(joined.find('\0') == std::string::npos);
    const std::string_view first = sys::procfs::FirstArgument(bytes);
    FUZZ_CHECK(std::string_view(bytes).substr(0, first.size()) == first);
    FUZZ_CHECK(first.find('\0') == std::string_view::npos);

    const std::wstring wide = sys::Utf8ToWide(joined);
    bool present = false;
    const std::wstring read = ReadBack(sys::CommandLineImage(wide), present);
    FUZZ_CHECK(present == !wide.empty());
    // A whole-character start of the text that fits the length field, and no more
    // would have fitted.
    FUZZ_CHECK(wide.compare(0, read.size(), read) == 0);
    FUZZ_CHECK(Utf16Units(read) <= sys::kMaxCommandLineUnits);
    if (read.size() < wide.size()) {
        FUZZ_CHECK(Utf16Units(wide.substr(0, read.size() + 1)) > sys::kMaxCommandLineUnits);
    }
    heap.CheckBound();
    return 0;
}
