// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MarkupExport.h"

#include "text/CodePage.h"

namespace {

void AppendHex(std::wstring& out, std::uint32_t byte)
{
    constexpr wchar_t digits[] = L"0123456789ABCDEF";
    out.push_back(digits[(byte >> 4) & 0xF]);
    out.push_back(digits[byte & 0xF]);
}

// The line text in HTML is page content: the characters that would open a tag or an
// entity, or close the attribute, are written as entities.
void AppendHtmlText(std::wstring& out, std::wstring_view text)
{
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out.append(L"&amp;"); break;
        case L'<': out.append(L"&lt;"); break;
        case L'>': out.append(L"&gt;"); break;
        case L'"': out.append(L"&quot;"); break;
        default: out.push_back(c); break;
        }
    }
}

}  // namespace

void AppendMarkupLine(std::wstring& out, MarkupFormat format, std::wstring_view text, ReportColor colour)
{
    const bool black = (static_cast<std::uint32_t>(colour) & 0xFFFFFF) == 0;
    switch (format) {
    case MarkupFormat::BBCode:
        if (black) {
            out.append(text);
        } else {
            out.append(L"[color=#").append(FormatMarkupColor(colour)).append(L"]");
            out.append(text).append(L"[/color]");
        }
        break;
    case MarkupFormat::Html:
        if (!black) {
            out.append(L"<span style=\"color:#").append(FormatMarkupColor(colour)).append(L"\">");
        }
        AppendHtmlText(out, text);
        out.append(black ? L"<p>" : L"</span><p>");
        break;
    case MarkupFormat::TikiWiki:
        if (black) {
            out.append(text);
        } else {
            out.append(L"~~#").append(FormatMarkupColor(colour)).append(L":");
            out.append(text).append(L"~~");
        }
        break;
    case MarkupFormat::Plain:
        return;
    }
    out.append(L"\r\n");
}

namespace {

bool IsMarkup(MarkupFormat format)
{
    return format == MarkupFormat::BBCode || format == MarkupFormat::Html || format == MarkupFormat::TikiWiki;
}

}  // namespace

std::wstring FormatMarkupColor(ReportColor colour)
{
    // Stored blue-green-red with red in the low byte; written red first.
    const auto value = static_cast<std::uint32_t>(colour);
    std::wstring hex;
    AppendHex(hex, value & 0xFF);
    AppendHex(hex, (value >> 8) & 0xFF);
    AppendHex(hex, (value >> 16) & 0xFF);
    return hex;
}

std::wstring RenderMarkup(ReportView& view, MarkupFormat format)
{
    std::wstring result;
    if (!IsMarkup(format)) {
        return result;
    }
    const int count = view.GetLineCount();
    result.reserve(static_cast<std::size_t>(view.GetTextLength()) + static_cast<std::size_t>(count) * 40);
    for (int line = 0; line < count; ++line) {
        const int start = view.LineIndex(line);
        if (start < 0 || view.LineLength(start) == 0) {
            continue;
        }
        const std::wstring text = view.GetLine(line);
        view.SetSel(start, start);
        AppendMarkupLine(result, format, text, view.GetSelectionColor());
    }
    return result;
}

std::string RenderMarkupBytes(ReportView& view, MarkupFormat format, const sys::CodePage& codePage)
{
    return codePage.FromWide(RenderMarkup(view, format));
}

bool CopyAllToClipboard(ReportView& view, MarkupFormat format, IClipboard& clipboard, const sys::CodePage& codePage)
{
    view.SetSel(0, view.GetTextLength());
    if (format == MarkupFormat::Plain) {
        return view.Copy();
    }
    if (!IsMarkup(format)) {
        return false;
    }
    // The whole text is built and converted before the clipboard is opened, so it is
    // held only for the copy; the converted length, not the character count, sizes it.
    return clipboard.PlaceText(RenderMarkupBytes(view, format, codePage));
}
