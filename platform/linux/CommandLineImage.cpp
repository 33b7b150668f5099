#include "platform/linux/CommandLineImage.h"

#include <string>

namespace sys {

namespace {

void Put32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The longest start of text that takes at most limit UTF-16 units, pairs kept whole.
std::wstring_view FittingStart(std::wstring_view text, std::size_t limit)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(text[i]);
        const std::size_t needed = sizeof(wchar_t) == 4 && value >= 0x10000 && value <= 0x10ffff ? 2 : 1;
        if (units + needed > limit) {
            return text.substr(0, i);
        }
        units += needed;
    }
    return text;
}

}  // namespace

CProcessImage CommandLineImage(std::wstring_view commandLine)
{
    CProcessImage image = CProcessImage::WithCommandLine(FittingStart(commandLine, kMaxCommandLineUnits));
    if (commandLine.empty()) {
        image.WriteU16(CProcessImage::kParameters + ProcessImageLayout::kCommandLineMaximumLengthOffset, 0);
    }
    return image;
}

std::array<std::uint8_t, ProcessImageLayout::kBasicInformationSize> BasicInformation(DWORD processId,
                                                                                     DWORD parentProcessId)
{
    std::array<std::uint8_t, ProcessImageLayout::kBasicInformationSize> block = {};
    Put32(block.data(), 0x103);  // exit status: still running
    Put32(block.data() + ProcessImageLayout::kEnvironmentBlockAddressOffset, CProcessImage::kEnvironmentBlock);
    Put32(block.data() + 8, 1);   // affinity mask
    Put32(block.data() + 12, 8);  // base priority: normal
    Put32(block.data() + 16, processId);
    Put32(block.data() + 20, parentProcessId);
    return block;
}

}  // namespace sys
