// SPDX-License-Identifier: GPL-2.0-or-later
// The user's 8-bit code page on Linux: the character set of the C library's locale
// (nl_langinfo(CODESET), so it follows the program's setlocale). A character the set
// lacks becomes "?", bytes that do not decode become U+FFFD; nothing is dropped.
#pragma once

#include <iconv.h>

#include <mutex>
#include <string>
#include <string_view>

namespace sys {

class CLocaleCodePage {
public:
    CLocaleCodePage() = default;
    CLocaleCodePage(const CLocaleCodePage&) = delete;
    CLocaleCodePage& operator=(const CLocaleCodePage&) = delete;
    ~CLocaleCodePage();

    // In the locale's character set. lossless, when given, tells whether every
    // character could be written.
    std::string Encode(std::wstring_view text, bool* lossless = nullptr);
    std::wstring Decode(std::string_view bytes);

    // In a named character set, as iconv names them.
    std::string EncodeIn(const std::string& charset, std::wstring_view text, bool* lossless = nullptr);
    std::wstring DecodeIn(const std::string& charset, std::string_view bytes);

private:
    struct Converters;
    // Opens (or keeps) the converters of a character set; false when iconv lacks it.
    bool Select(const std::string& charset);
    void CloseConverters();

    std::mutex m_mutex;
    std::string m_charset;  // the set the converters below are for
    iconv_t m_toBytes = reinterpret_cast<iconv_t>(-1);
    iconv_t m_toWide = reinterpret_cast<iconv_t>(-1);
};

}  // namespace sys
