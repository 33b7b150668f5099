// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/MarkedText.h"

#include "text/ShownText.h"

// Spans index into the text, so both are emptied together; whether parts are shown stays as
// constructed.
void CMarkedText::Clear()
{
    m_text.clear();
    m_spans.clear();
}

void CMarkedText::Add(std::wstring_view text)
{
    if (m_shown) {
        sys::AppendShown(m_text, text);
    } else {
        m_text.append(text);
    }
}

void CMarkedText::Own(std::wstring_view text)
{
    Add(text);
}

void CMarkedText::Outside(std::wstring_view text)
{
    // An empty part makes no span, so no span has length zero.
    if (text.empty()) {
        return;
    }
    const std::size_t start = m_text.size();
    Add(text);
    // A part right after the last span grows it instead of adding one: Outside("ab") then
    // Outside("cd") on an empty text give one span {0, 4}.
    if (!m_spans.empty() && m_spans.back().start + m_spans.back().length == start) {
        m_spans.back().length += m_text.size() - start;
    } else {
        m_spans.push_back({start, m_text.size() - start});
    }
}

void CMarkedText::Append(const CMarkedText& text)
{
    // Walks the other's spans in order, sending the text between them through Own, so its spans
    // are counted again from this text's end, and one touching this text's last span joins it.
    std::size_t at = 0;
    for (const OutsideSpan& span : text.m_spans) {
        Own(std::wstring_view(text.m_text).substr(at, span.start - at));
        Outside(std::wstring_view(text.m_text).substr(span.start, span.length));
        at = span.start + span.length;
    }
    Own(std::wstring_view(text.m_text).substr(at));
}
