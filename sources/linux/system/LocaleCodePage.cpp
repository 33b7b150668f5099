// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/system/LocaleCodePage.h"

#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "text/Utf8.h"

namespace sys {

namespace {

// iconv_open reports failure as (iconv_t)-1, so this value marks a converter slot as not open;
// both members start at it and CloseConverters puts them back to it.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Only these four spellings take the built-in UTF-8 path; any other spelling of UTF-8 goes through
// iconv like any named set.
bool IsUtf8(std::string_view charset)
{
    return charset == "UTF-8" || charset == "utf-8" || charset == "UTF8" || charset == "utf8";
}

// These names, and an empty charset, take the built-in 7-bit path with no iconv converter at all.
bool IsAscii(std::string_view charset)
{
    return charset == "ANSI_X3.4-1968" || charset == "ASCII" || charset == "US-ASCII";
}

}  // namespace

CLocaleCodePage::~CLocaleCodePage()
{
    CloseConverters();
}

// Clearing m_charset as well means a later Select can never take its early return for a pair that
// was closed here.
void CLocaleCodePage::CloseConverters()
{
    if (m_toBytes != kNoConverter) {
        ::iconv_close(m_toBytes);
        m_toBytes = kNoConverter;
    }
    if (m_toWide != kNoConverter) {
        ::iconv_close(m_toWide);
        m_toWide = kNoConverter;
    }
    m_charset.clear();
}

// Runs under m_mutex, called by EncodeIn and DecodeIn. Asking for the set already open keeps both
// converters, so alternating between two sets reopens the pair each time. Both directions are
// opened together, and if either fails both are closed, so there is never a half-open pair.
bool CLocaleCodePage::Select(const std::string& charset)
{
    if (charset == m_charset && m_toBytes != kNoConverter && m_toWide != kNoConverter) {
        return true;
    }
    CloseConverters();
    m_toBytes = ::iconv_open(charset.c_str(), "WCHAR_T");
    m_toWide = ::iconv_open("WCHAR_T", charset.c_str());
    if (m_toBytes == kNoConverter || m_toWide == kNoConverter) {
        CloseConverters();
        return false;
    }
    m_charset = charset;
    return true;
}

// nl_langinfo is read on every call, so a setlocale between two calls changes the set the next
// call uses.
std::string CLocaleCodePage::Encode(std::wstring_view text, bool* lossless)
{
    return EncodeIn(::nl_langinfo(CODESET), text, lossless);
}

std::wstring CLocaleCodePage::Decode(std::string_view bytes)
{
    return DecodeIn(::nl_langinfo(CODESET), bytes);
}

std::string CLocaleCodePage::EncodeIn(const std::string& charset, std::wstring_view text, bool* lossless)
{
    bool complete = true;
    std::string out;
    if (IsUtf8(charset)) {
        out = WideToUtf8(text);
        for (wchar_t c : text) {
            const auto value = static_cast<std::uint32_t>(c);
            // A value above U+10FFFF or in the surrogate range counts as not lossless here,
            // whatever WideToUtf8 writes for it.
            if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
                complete = false;
            }
        }
    } else if (IsAscii(charset) || charset.empty()) {
        // One byte per character: L"aé" gives "a?" with lossless false.
        out.reserve(text.size());
        for (wchar_t c : text) {
            const bool ascii = static_cast<std::uint32_t>(c) < 0x80;
            complete = complete && ascii;
            out.push_back(ascii ? static_cast<char>(c) : '?');
        }
    } else {
        // The lock covers Select and the whole conversion, because the converters and their shift
        // state are shared by every caller.
        std::lock_guard lock(m_mutex);
        if (!Select(charset)) {
            // A set iconv cannot open is written as ASCII instead; "ASCII" never reaches iconv, so
            // this recursion ends after one step.
            return EncodeIn("ASCII", text, lossless);
        }
        ::iconv(m_toBytes, nullptr, nullptr, nullptr, nullptr);
        out.reserve(text.size() + 8);
        char chunk[256];
        auto* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
        // iconv sees the wchar_t array as raw bytes: three characters are 12 bytes where wchar_t
        // is 4 bytes wide.
        std::size_t inLeft = text.size() * sizeof(wchar_t);
        while (inLeft > 0) {
            char* to = chunk;
            std::size_t room = sizeof(chunk);
            const std::size_t done = ::iconv(m_toBytes, &in, &inLeft, &to, &room);
            const int error = errno;
            out.append(chunk, static_cast<std::size_t>(to - chunk));
            // E2BIG only means the 256-byte chunk filled up; what it holds was appended above, so
            // text of any length passes through the chunk in turns.
            if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
                continue;
            }
            // A character the set lacks (or an invalid one): "?" in its place.
            complete = false;
            // The skipped input is one whole wchar_t, clamped so inLeft cannot wrap below zero,
            // and the reset that follows lets the next character start from a clean state.
            out.push_back('?');
            in += sizeof(wchar_t);
            inLeft -= std::min(inLeft, sizeof(wchar_t));
            ::iconv(m_toBytes, nullptr, nullptr, nullptr, nullptr);
        }
        // The final flush may write a few bytes of its own, so it gets a fresh chunk.
        char* to = chunk;
        std::size_t room = sizeof(chunk);
        ::iconv(m_toBytes, nullptr, nullptr, &to, &room);  // shift back to the initial state
        out.append(chunk, static_cast<std::size_t>(to - chunk));
    }
    // lossless may be null, in which case the result is simply not reported.
    if (lossless != nullptr) {
        *lossless = complete;
    }
    return out;
}

std::wstring CLocaleCodePage::DecodeIn(const std::string& charset, std::string_view bytes)
{
    if (IsUtf8(charset)) {
        return Utf8ToWide(bytes);
    }
    std::wstring out;
    out.reserve(bytes.size());
    if (IsAscii(charset) || charset.empty()) {
        for (char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            // Each byte of 0x80 or above becomes its own U+FFFD, so the output has exactly one
            // character per input byte.
            out.push_back(byte < 0x80 ? static_cast<wchar_t>(byte) : L'\xfffd');
        }
        return out;
    }
    std::lock_guard lock(m_mutex);
    // A set iconv lacks decodes the same way as ASCII rather than failing.
    if (!Select(charset)) {
        for (char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back(byte < 0x80 ? static_cast<wchar_t>(byte) : L'\xfffd');
        }
        return out;
    }
    ::iconv(m_toWide, nullptr, nullptr, nullptr, nullptr);
    wchar_t chunk[128];
    auto* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    // The chunk holds 128 wchar_t; the bytes iconv wrote divided by sizeof(wchar_t) is the number
    // of characters appended.
    while (inLeft > 0) {
        char* to = reinterpret_cast<char*>(chunk);
        std::size_t room = sizeof(chunk);
        const std::size_t done = ::iconv(m_toWide, &in, &inLeft, &to, &room);
        const int error = errno;
        out.append(chunk, static_cast<std::size_t>(to - reinterpret_cast<char*>(chunk)) / sizeof(wchar_t));
        if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
            continue;
        }
        // EILSEQ or a sequence cut short at the end: one U+FFFD per bad byte.
        out.push_back(L'\xfffd');
        // Only a single byte is skipped, and the converter retries from the next one after the
        // reset.
        ++in;
        --inLeft;
        ::iconv(m_toWide, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace sys
