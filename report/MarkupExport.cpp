// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MarkupExport.h"

#include <algorithm>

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

// A "[" from outside is followed by an empty bold tag: "[[b][/b]url]" shows as
// "[url]" and opens no tag. [noparse] is not in phpBB, and an entity (&#91;) shows as
// it is written in phpBB and XenForo. A zero-width character after the "[" would
// break a tag everywhere too, but the clipboard takes the user's 8-bit code page, in
// which it is mostly missing and would become a "?"; [b] is in every engine's set.
void AppendBBCodeOutside(std::wstring& out, std::wstring_view text)
{
    std::size_t from = 0;
    for (std::size_t bracket = text.find(L'['); bracket != std::wstring_view::npos;
         bracket = text.find(L'[', from)) {
        out.append(text.substr(from, bracket + 1 - from)).append(L"[b][/b]");
        from = bracket + 1;
    }
    out.append(text.substr(from));
}

// Whether the text holds TikiWiki's closing no-parse marker at a position, or its
// first four characters at the text's end, which the "~" of the block's own closing
// marker would complete; the wiki takes the marker in either case.
bool IsNoParseEnd(std::wstring_view text, std::size_t at)
{
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    const std::size_t left = text.size() - at;
    return left >= 4 && text[at] == L'~' && text[at + 1] == L'/' && lower(text[at + 2]) == L'n' &&
           lower(text[at + 3]) == L'p' && (left == 4 || text[at + 4] == L'~');
}

// Outside text in TikiWiki's no-parse markers. A closing marker inside it would end
// the block early: the block is closed after its "~" and opened again before its
// "/np~", so the wiki shows both halves, and so the whole, as written.
void AppendTikiWikiOutside(std::wstring& out, std::wstring_view text)
{
    out.append(L"~np~");
    std::size_t from = 0;
    for (std::size_t at = text.find(L'~'); at != std::wstring_view::npos; at = text.find(L'~', at + 1)) {
        if (IsNoParseEnd(text, at)) {
            out.append(text.substr(from, at + 1 - from)).append(L"~/np~~np~");
            from = at + 1;
        }
    }
    out.append(text.substr(from)).append(L"~/np~");
}

// A line's text with its stretches from outside passed through appendOutside.
template <class AppendOutside>
void AppendMarkedLine(std::wstring& out, std::wstring_view text, OutsideSpans outside, AppendOutside appendOutside)
{
    std::size_t at = 0;
    for (const OutsideSpan& span : outside) {
        // Stretches come in order and within the line; one that is not is kept to it,
        // never let through as the program's own words.
        const std::size_t start = std::max(span.start, at);
        const std::size_t end = std::min(std::max(span.start + span.length, start), text.size());
        if (start >= end) {
            continue;
        }
        out.append(text.substr(at, start - at));
        appendOutside(out, text.substr(start, end - start));
        at = end;
    }
    out.append(text.substr(at));
}

}  // namespace

void AppendMarkupLine(std::wstring& out, MarkupFormat format, std::wstring_view text, ReportColor colour,
                      OutsideSpans outside)
{
    const bool black = (static_cast<std::uint32_t>(colour) & 0xFFFFFF) == 0;
    switch (format) {
    case MarkupFormat::BBCode:
        if (!black) {
            out.append(L"[color=#").append(FormatMarkupColor(colour)).append(L"]");
        }
        AppendMarkedLine(out, text, outside, AppendBBCodeOutside);
        if (!black) {
            out.append(L"[/color]");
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
        if (!black) {
            out.append(L"~~#").append(FormatMarkupColor(colour)).append(L":");
        }
        AppendMarkedLine(out, text, outside, AppendTikiWikiOutside);
        if (!black) {
            out.append(L"~~");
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
    std::vector<OutsideSpan> outside;
    for (int line = 0; line < count; ++line) {
        const int start = view.LineIndex(line);
        if (start < 0 || view.LineLength(start) == 0) {
            continue;
        }
        const std::wstring text = view.GetLine(line);
        view.SetSel(start, start);
        view.GetOutsideSpans(line, outside);
        AppendMarkupLine(result, format, text, view.GetSelectionColor(), outside);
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
