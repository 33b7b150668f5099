#include "platform/fake/FakeCodePage.h"

#include <type_traits>

#include "platform/Utf8.h"

namespace sys {

std::string WideToFakeCodePage(FakeCodePage codePage, std::wstring_view text)
{
    if (codePage == FakeCodePage::Utf8) {
        return WideToUtf8(text);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::make_unsigned_t<wchar_t>>(text[i]);
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        // A surrogate pair is one character, so it becomes one "?".
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<std::make_unsigned_t<wchar_t>>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
            }
        }
    }
    return out;
}

std::wstring FakeCodePageToWide(FakeCodePage codePage, std::string_view bytes)
{
    if (codePage == FakeCodePage::Utf8) {
        return Utf8ToWide(bytes);
    }
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    }
    return out;
}

}  // namespace sys
