// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "text/LocaleCodePage.h"
#endif

#include "text/Utf16.h"
#include "text/Utf8.h"

namespace sys {

namespace {

class CUtf8CodePage : public CodePage {
public:
    std::wstring ToWide(std::string_view bytes) const override { return Utf8ToWide(bytes); }
    std::string FromWide(std::wstring_view text) const override { return WideToUtf8(text); }
};

class CLatin1CodePage : public CodePage {
public:
    std::wstring ToWide(std::string_view bytes) const override
    {
        std::wstring out;
        out.reserve(bytes.size());
        for (const char b : bytes) {
            // Each byte goes through unsigned char so that 0xE9 becomes U+00E9 instead of a
            // sign-extended negative value.
            out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
        }
        return out;
    }

    std::string FromWide(std::wstring_view text) const override
    {
        std::string out;
        out.reserve(text.size());
        // A surrogate pair is one character, so it becomes one "?".
        for (std::size_t i = 0; i < text.size();) {
            const char32_t c = NextCharacter(text, i);
            // Code points below 0x100 map to their own byte, and anything higher, a whole pair
            // included, becomes one "?".
            out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        }
        return out;
    }
};

#ifdef _WIN32

// The conversions take int lengths; report texts and file lines stay far below.
class CAnsiCodePage : public CodePage {
public:
    std::wstring ToWide(std::string_view bytes) const override
    {
        // Empty input returns before the API is called, and a size beyond the int range returns
        // empty rather than being cut short by the cast.
        if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
            return {};
        }
        const int length = static_cast<int>(bytes.size());
        // The first call, with no buffer, returns the needed length; the second fills a buffer of
        // exactly that size, and 0 means failure.
        const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
        if (units <= 0) {
            return {};
        }
        std::wstring out(static_cast<std::size_t>(units), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, out.data(), units);
        return out;
    }

    std::string FromWide(std::wstring_view text) const override
    {
        if (text.empty() || text.size() > 0x7FFFFFFF) {
            return {};
        }
        const int length = static_cast<int>(text.size());
        // The same two-call sizing, counted in bytes; characters with no mapping take the code
        // page's default character.
        const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) {
            return {};
        }
        std::string out(static_cast<std::size_t>(bytes), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
        return out;
    }
};

#else

// The locale's converters are opened once and guarded by their own lock.
class CUserLocaleCodePage : public CodePage {
public:
    std::wstring ToWide(std::string_view bytes) const override { return m_locale.Decode(bytes); }
    std::string FromWide(std::wstring_view text) const override { return m_locale.Encode(text); }

private:
    mutable CLocaleCodePage m_locale;
};

#endif

}  // namespace

// Function-local statics are built once, on first use, even across threads, and live until exit,
// so the returned references stay valid for the whole run.
const CodePage& UserCodePage()
{
#ifdef _WIN32
    static const CAnsiCodePage codePage;
#else
    static const CUserLocaleCodePage codePage;
#endif
    return codePage;
}

const CodePage& Utf8CodePage()
{
    static const CUtf8CodePage codePage;
    return codePage;
}

const CodePage& Latin1CodePage()
{
    static const CLatin1CodePage codePage;
    return codePage;
}

}  // namespace sys
