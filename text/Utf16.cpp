// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/Utf16.h"

#include "text/LittleEndian.h"

namespace sys {

char32_t NextCharacter(std::wstring_view text, std::size_t& i)
{
    const std::uint32_t c = WideValue(text[i++]);
    if (kWideIsUtf16 && IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(WideValue(text[i]))) {
        return CombineSurrogates(c, WideValue(text[i++]));
    }
    return c;
}

void AppendCharacter(std::wstring& text, char32_t c)
{
    if (kWideIsUtf16 && NeedsSurrogatePair(c)) {
        text.push_back(static_cast<wchar_t>(HighSurrogateOf(c)));
        text.push_back(static_cast<wchar_t>(LowSurrogateOf(c)));
        return;
    }
    text.push_back(static_cast<wchar_t>(c));
}

namespace {

// Hands the UTF-16 units of wide text to emit, one by one.
template <typename Emit>
void EncodeUtf16(std::wstring_view text, Emit emit)
{
    for (const wchar_t c : text) {
        const std::uint32_t value = WideValue(c);
        if (kWideIsUtf16) {
            emit(static_cast<char16_t>(value));
        } else if (NeedsSurrogatePair(value)) {
            emit(HighSurrogateOf(value));
            emit(LowSurrogateOf(value));
        } else {
            emit(static_cast<char16_t>(value > 0x10FFFF ? kReplacementCharacter : value));
        }
    }
}

}  // namespace

std::u16string WideToUtf16(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    EncodeUtf16(text, [&units](char16_t unit) { units.push_back(unit); });
    return units;
}

std::wstring Utf16LeToWide(const std::uint8_t* bytes, std::size_t byteCount)
{
    // Written in place into room for every unit (a pair takes two units and gives one
    // character), then cut to what was written: a command line of every process of a
    // walk comes through here.
    const std::size_t units = byteCount / 2;
    std::wstring text(units, L'\0');
    std::size_t at = 0;
    DecodeUtf16(
        units, [bytes](std::size_t i) { return ReadLe16(bytes + 2 * i); }, [&text, &at](wchar_t c) { text[at++] = c; });
    text.resize(at);
    return text;
}

std::vector<std::uint8_t> WideToUtf16Le(std::wstring_view text)
{
    // Room for two units a character where wide text is 32 bits wide, cut afterwards.
    std::vector<std::uint8_t> bytes(text.size() * (kWideIsUtf16 ? 2 : 4));
    std::size_t at = 0;
    EncodeUtf16(text, [&bytes, &at](char16_t unit) {
        WriteLe16(bytes.data() + at, unit);
        at += 2;
    });
    bytes.resize(at);
    return bytes;
}

}  // namespace sys
