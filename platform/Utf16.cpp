#include "platform/Utf16.h"

namespace sys {

namespace {

constexpr bool kWideIs16Bits = sizeof(wchar_t) == 2;

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void PushUnit(std::vector<std::uint8_t>& bytes, std::uint32_t unit)
{
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

}  // namespace

std::wstring Utf16LeToWide(const std::uint8_t* bytes, std::size_t byteCount)
{
    const std::size_t units = byteCount / 2;
    std::wstring text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = bytes[2 * i] | (static_cast<std::uint32_t>(bytes[2 * i + 1]) << 8);
        if (kWideIs16Bits) {
            text.push_back(static_cast<wchar_t>(unit));
            continue;
        }
        if (IsHighSurrogate(unit) && i + 1 < units) {
            const std::uint32_t next = bytes[2 * i + 2] | (static_cast<std::uint32_t>(bytes[2 * i + 3]) << 8);
            if (IsLowSurrogate(next)) {
                text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                ++i;
                continue;
            }
        }
        text.push_back(IsHighSurrogate(unit) || IsLowSurrogate(unit) ? static_cast<wchar_t>(0xFFFD)
                                                                      : static_cast<wchar_t>(unit));
    }
    return text;
}

std::vector<std::uint8_t> WideToUtf16Le(std::wstring_view text)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        const auto value = static_cast<std::uint32_t>(c);
        if (!kWideIs16Bits && value >= 0x10000 && value <= 0x10FFFF) {
            PushUnit(bytes, 0xD800 + ((value - 0x10000) >> 10));
            PushUnit(bytes, 0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            PushUnit(bytes, value > 0x10FFFF ? 0xFFFD : value);
        }
    }
    return bytes;
}

}  // namespace sys
