// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/cli/ReportPrinter.h"

#include <cstdint>
#include <cwchar>

#include "report/MarkupExport.h"
#include "report/MarkupFormat.h"
#include "text/CodePage.h"

namespace {

// Text is handed on in pieces of about this many characters.
constexpr std::size_t kPieceSize = 64 * 1024;

// Builds a 24-bit foreground escape, taking red from the low byte of the value, green from the
// next byte and blue from the third. For example, 0x3080FF gives "38;2;255;128;48".
void AppendColourEscape(std::wstring& out, ReportColor colour)
{
    const auto value = static_cast<std::uint32_t>(colour);
    wchar_t buffer[32];
    const int length = std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), L"\x1b[38;2;%u;%u;%um",
                                     value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    // A negative length from swprintf means the escape could not be formatted, and then nothing is
    // appended.
    out.append(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool IsText(OutputFormat format)
{
    return format == OutputFormat::Plain || format == OutputFormat::Ansi;
}

MarkupFormat MarkupOf(OutputFormat format)
{
    switch (format) {
    case OutputFormat::BBCode: return MarkupFormat::BBCode;
    case OutputFormat::Html: return MarkupFormat::Html;
    case OutputFormat::TikiWiki: return MarkupFormat::TikiWiki;
    default: return MarkupFormat::Plain;
    }
}

}  // namespace

// The line writer calls back into Line for each line it completes, so all formatting and flushing
// happens there.
CReportPrinter::CReportPrinter(OutputFormat format, IReportOutput& output)
    : m_format(format),
      m_output(output),
      m_lines([this](std::wstring_view text, ReportColor colour, OutsideSpans outside) { Line(text, colour, outside); })
{
}

void CReportPrinter::ClearReport()
{
    m_lines.ClearReport();
}

void CReportPrinter::AppendReportText(std::wstring_view text, ReportColor colour)
{
    m_lines.AppendReportText(text, colour);
}

void CReportPrinter::AppendMarkedText(std::wstring_view text, ReportColor colour, OutsideSpans outside)
{
    m_lines.AppendMarkedText(text, colour, outside);
}

void CReportPrinter::Line(std::wstring_view text, ReportColor colour, OutsideSpans outside)
{
    if (IsText(m_format)) {
        // Empty and black lines get no escape, so they print in the terminal's own colour. The
        // reset after the text keeps a colour from running past the line's end.
        const bool coloured = m_format == OutputFormat::Ansi && !text.empty() && colour != ReportColor::Black;
        if (coloured) {
            AppendColourEscape(m_pending, colour);
        }
        m_pending.append(text);
        if (coloured) {
            m_pending.append(L"\x1b[0m");
        }
        m_pending.push_back(L'\n');
    } else if (!text.empty()) {
        AppendMarkupLine(m_pending, MarkupOf(m_format), text, colour, outside);
    }
    // Handing text on once it reaches kPieceSize keeps at most about one piece plus one line in
    // memory.
    if (m_pending.size() >= kPieceSize) {
        Flush();
    }
}

void CReportPrinter::Flush()
{
    if (m_pending.empty()) {
        return;
    }
    // The mark-up forms are bytes in the user's code page, as the clipboard gets them.
    const bool taken = IsText(m_format) ? m_output.Text(m_pending) : m_output.Bytes(sys::WideToCodePage(m_pending));
    // Once any piece is refused, m_taken stays false.
    m_taken = taken && m_taken;
    m_pending.clear();
}

bool CReportPrinter::Finish()
{
    // The line writer is finished before the last flush, so any lines it hands to Line then are
    // printed too.
    m_lines.Finish();
    Flush();
    return m_taken;
}
