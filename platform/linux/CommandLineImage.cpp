// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/CommandLineImage.h"

#include <string>

#include "text/Utf16.h"

namespace sys {

namespace {

// The longest start of text that takes at most limit UTF-16 units, pairs kept whole.
std::wstring_view FittingStart(std::wstring_view text, std::size_t limit)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t needed = !kWideIsUtf16 && NeedsSurrogatePair(WideValue(text[i])) ? 2 : 1;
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

}  // namespace sys
