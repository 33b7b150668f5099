// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/win32/Win32Clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/ui/win32/WindowTestSupport.h"

namespace {

// Formats the system makes up from CF_TEXT when asked; nothing else may be there.
bool IsTextOrMadeFromIt(UINT format)
{
    return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT || format == CF_LOCALE;
}

// The rich-edit copy leaves a rich-text format on the clipboard, so PlaceText must clear it for
// the check that no other format remains to pass.
TEST(Win32Clipboard, PlacesExactlyTheBytesAsTextAndNothingElse)
{
    // A rich-edit copy first, so that formats of another kind are on the clipboard.
    CTestRichEdit control;
    ::SetWindowTextW(control.Get(), L"old");
    ::SendMessageW(control.Get(), EM_SETSEL, 0, -1);
    ::SendMessageW(control.Get(), WM_COPY, 0, 0);
    // Without this, the later check for foreign formats could pass only because the copy never put
    // any there.
    ASSERT_NE(::IsClipboardFormatAvailable(::RegisterClipboardFormatW(L"Rich Text Format")), FALSE);

    CWin32Clipboard clipboard;
    // Bytes above 0x7F, markup-like text and CRLF pairs must all come back byte for byte, so
    // PlaceText may neither convert nor escape them.
    const std::string bytes = "[color=#FF0000]caf\xe9 <b>&amp;</b>[/color]\r\n\x80\xff\r\n";
    ASSERT_TRUE(clipboard.PlaceText(bytes));
    EXPECT_EQ(ClipboardBytes(), bytes);
    const std::vector<UINT> formats = ClipboardFormats();
    ASSERT_FALSE(formats.empty());
    // CF_TEXT is the one format placed, so it is listed first; any others must be ones the system
    // derives from it.
    EXPECT_EQ(formats.front(), static_cast<UINT>(CF_TEXT));
    EXPECT_TRUE(std::all_of(formats.begin(), formats.end(), IsTextOrMadeFromIt));
}

TEST(Win32Clipboard, AnEmptyResultIsATextOfNoCharacters)
{
    CWin32Clipboard clipboard;
    ASSERT_TRUE(clipboard.PlaceText("before"));
    ASSERT_TRUE(clipboard.PlaceText(""));
    // An empty string, not nullopt: CF_TEXT is still present after "before" is replaced, but it
    // holds no characters.
    EXPECT_EQ(ClipboardBytes(), std::string());
}

TEST(Win32Clipboard, HeldByAnotherProgramLeavesItUnchanged)
{
    CWin32Clipboard clipboard;
    ASSERT_TRUE(clipboard.PlaceText("kept"));

    {
        const CClipboardHeldElsewhere held;
        ASSERT_TRUE(held.Holds());
        // PlaceText reports failure while the other thread has the clipboard open; once that scope
        // ends, the earlier text must still be there.
        EXPECT_FALSE(clipboard.PlaceText("lost"));
    }
    EXPECT_EQ(ClipboardBytes(), std::string("kept"));
}

}  // namespace
