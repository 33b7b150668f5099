// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MachineText.h"

#include "text/Utf16.h"
#include "text/Utf8.h"

std::string MachineUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Linux texts may hold a pair read as UTF-16 too: joined on either width.
        char32_t c = sys::WideValue(text[i]);
        if (sys::IsHighSurrogate(c) && i + 1 < text.size() && sys::IsLowSurrogate(sys::WideValue(text[i + 1]))) {
            c = sys::CombineSurrogates(c, sys::WideValue(text[i + 1]));
            ++i;
        }
        if (sys::IsSurrogate(c) || c > 0x10FFFF) {
            c = sys::kReplacementCharacter;
        }
        sys::AppendUtf8(out, c);
    }
    return out;
}
