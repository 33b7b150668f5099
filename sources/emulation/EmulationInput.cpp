// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/emulation/EmulationInput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "platform/CoreCalls.h"
#include "sources/emulation/EmulationLines.h"
#include "sources/emulation/EmulationServiceIndex.h"
#include "text/CodePage.h"
#include "text/Utf8.h"

namespace {

constexpr const char* kServicesFileName = "services.txt";
constexpr const char* kProcessesFileName = "processes.txt";

// The report writes a service as "-- name" under its process.
constexpr std::size_t kServicePrefixLength = 3;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An emulation file's text as its first bytes declare it, in 8-bit lines: after a
// UTF-8 byte order mark the rest is UTF-8; a UTF-16 file with its mark (either byte
// order) is decoded into UTF-8; anything else is 8-bit text in the code page given.
class CFileText {
public:
    explicit CFileText(const sys::CodePage& codePage) : m_codePage(&codePage) {}

    // Takes in the file's next piece; the first must hold the file's first three bytes
    // where the file has them.
    template <class OnLine>
    void Feed(std::string_view piece, OnLine&& onLine)
    {
        if (m_first) {
            m_first = false;
            piece = TakeMark(piece);
        }
        if (m_form == Form::EightBit) {
            m_units += piece.size();
            m_nuls += static_cast<std::uintmax_t>(std::count(piece.begin(), piece.end(), '\0'));
            m_splitter.Feed(piece, onLine);
            return;
        }
        m_decoded.clear();
        for (const char byte : piece) {
            if (!m_odd) {
                m_odd = static_cast<unsigned char>(byte);
                continue;
            }
            const auto first = static_cast<char16_t>(*m_odd);
            const auto second = static_cast<char16_t>(static_cast<unsigned char>(byte));
            m_odd.reset();
            Unit(m_form == Form::Utf16Le ? static_cast<char16_t>(second << 8 | first)
                                         : static_cast<char16_t>(first << 8 | second));
        }
        m_splitter.Feed(m_decoded, onLine);
    }

    template <class OnLine>
    void Finish(OnLine&& onLine)
    {
        if (m_form != Form::EightBit && (m_high || m_odd)) {
            // A surrogate without its pair, or half a unit, at the end.
            m_decoded.clear();
            sys::AppendUtf8(m_decoded, kReplacement);
            m_high = 0;
            m_odd.reset();
            m_splitter.Feed(m_decoded, onLine);
        }
        m_splitter.Finish(onLine);
    }

    // The code page the lines are in.
    const sys::CodePage& CodePage() const { return *m_codePage; }
    // NULs, which no text holds, in one character of eight or more: the file is neither
    // 8-bit text nor marked UTF-8 or UTF-16 (UTF-16 without its mark, a binary file).
    // A stray NUL in a text is shown as any control character is.
    bool NotText() const { return m_nuls > 0 && m_nuls * 8 >= m_units; }

private:
    enum class Form { EightBit, Utf16Le, Utf16Be };
    static constexpr char32_t kReplacement = 0xFFFD;

    std::string_view TakeMark(std::string_view piece)
    {
        if (piece.substr(0, 3) == "\xEF\xBB\xBF") {
            m_codePage = &sys::Utf8CodePage();
            return piece.substr(3);
        }
        if (piece.substr(0, 2) == "\xFF\xFE" || piece.substr(0, 2) == "\xFE\xFF") {
            m_form = piece[0] == '\xFF' ? Form::Utf16Le : Form::Utf16Be;
            m_codePage = &sys::Utf8CodePage();
            return piece.substr(2);
        }
        return piece;
    }

    void Unit(char16_t unit)
    {
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        const bool low = unit >= 0xDC00 && unit < 0xE000;
        if (m_high && low) {
            Character(0x10000 + ((static_cast<char32_t>(m_high) - 0xD800) << 10) + (unit - 0xDC00));
            m_high = 0;
            return;
        }
        if (m_high) {
            Character(kReplacement);
            m_high = 0;
        }
        if (high) {
            m_high = unit;
        } else {
            Character(low ? kReplacement : unit);
        }
    }

    void Character(char32_t c)
    {
        ++m_units;
        m_nuls += c == 0;
        sys::AppendUtf8(m_decoded, c);
    }

    const sys::CodePage* m_codePage;
    Form m_form = Form::EightBit;
    bool m_first = true;
    std::uintmax_t m_units = 0;  // the characters read (bytes of an 8-bit file)
    std::uintmax_t m_nuls = 0;
    std::optional<unsigned char> m_odd;  // the first byte of a unit cut by a piece's end
    char16_t m_high = 0;                 // a high surrogate waiting for its low one
    std::string m_decoded;
    CLineSplitter m_splitter;
};

// Hands each line of the file to onLine, reading it in pieces so that memory does not
// grow with the file. False when the file cannot be opened or a read fails (a
// directory of that name opens on some systems but cannot be read); the lines before
// a failed read have been handed out.
template <class OnLine>
bool ForEachFileLine(const std::filesystem::path& path, CFileText& text, OnLine&& onLine)
{
    FilePtr file(std::fopen(path.string().c_str(), "rb"));
    if (!file) {
        return false;
    }
    constexpr std::size_t kPieceSize = 64 * 1024;
    const auto piece = std::make_unique<char[]>(kPieceSize);
    std::size_t got = 0;
    // fread fills the piece but at the end of the file: the first holds the mark.
    while ((got = std::fread(piece.get(), 1, kPieceSize, file.get())) > 0) {
        text.Feed(std::string_view(piece.get(), got), onLine);
    }
    if (std::ferror(file.get()) != 0) {
        return false;
    }
    text.Finish(onLine);
    return true;
}

// The part of the line from start on, at most length characters; a negative length
// means up to the end of the line, and a start past the end gives empty text.
std::string_view Part(std::string_view line, std::ptrdiff_t start, std::ptrdiff_t length)
{
    const auto size = static_cast<std::ptrdiff_t>(line.size());
    if (start < 0 || start >= size) {
        return {};
    }
    if (length < 0 || length > size - start) {
        length = size - start;
    }
    return line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

std::ptrdiff_t Position(std::size_t found)
{
    return found == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(found);
}

// Fills a record in place, so that a refill of the list reuses the texts' storage.
void ParseProcessLineInto(std::string_view line, std::int32_t number, EmulatedProcess& process)
{
    // A parenthesised folder is part of the name, as in "C:\Program Files (x86)\App":
    // a "(" whose ")" is followed by a path separator opens no version texts, and the
    // ")" that closes them is looked for after that folder.
    std::size_t from = 0;
    std::size_t found = line.find('(');
    while (found != std::string_view::npos) {
        const std::size_t closing = line.find(')', found + 1);
        if (closing == std::string_view::npos || closing + 1 >= line.size() ||
            (line[closing + 1] != '\\' && line[closing + 1] != '/')) {
            break;
        }
        from = closing + 1;
        found = line.find('(', from);
    }
    const std::ptrdiff_t open = Position(found);
    const std::ptrdiff_t slash = Position(line.rfind('/'));
    const std::ptrdiff_t close = Position(line.find(')', from));

    process.number = number;
    // The name stops before the blank in front of "("; with no "(" or "(" first it is
    // the whole line.
    process.name.assign(Part(line, 0, open - 1));
    // Names are often paths, so a "/" counts as the company separator only inside
    // the parentheses.
    if (open >= 0 && slash > open) {
        process.company.assign(Part(line, open + 1, slash - open - 2));
        process.description.assign(Part(line, slash + 2, close - slash - 2));
    } else {
        process.company.clear();
        process.description.clear();
    }
}

// Widens 8-bit text in the user's code page. ASCII keeps its values in every code
// page, so pure ASCII, by far the usual case, is widened here without a conversion.
void Widen(std::string_view bytes, std::wstring& wide, const sys::CodePage& codePage)
{
    wide.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            wide = codePage.ToWide(bytes);
            return;
        }
        wide[i] = static_cast<wchar_t>(byte);
    }
}

bool IsAscii(std::string_view bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Turns the lines of processes.txt into processes and service assignments.
class CProcessesReader {
public:
    // The records already in the list are overwritten in place and the rest dropped
    // at Finish, so that the list's texts keep their storage from one read to the next.
    CProcessesReader(EmulatedProcessList& processes, ServiceList& services, const CFileText& text)
        : m_processes(&processes), m_services(services), m_text(text)
    {
    }

    // Hands each process to onProcess as it is read, in one record refilled for each,
    // instead of keeping them in a list.
    CProcessesReader(const ProcessSink& onProcess, ServiceList& services, const CFileText& text)
        : m_sink(&onProcess), m_services(services), m_text(text)
    {
    }

    // Makes room for the processes of a file of this size at once, rather than growing
    // the list step by step through a large file. A saved report's lines are rarely
    // shorter than this on average; fewer or more lines only cost memory or a regrowth.
    void ExpectFileSize(std::uintmax_t bytes)
    {
        constexpr std::uintmax_t kBytesPerProcess = 48;
        constexpr std::uintmax_t kMostReserved = 1u << 20;
        if (m_processes != nullptr) {
            m_processes->reserve(static_cast<std::size_t>(std::min(bytes / kBytesPerProcess, kMostReserved)));
        }
    }

    void Finish()
    {
        if (m_processes != nullptr) {
            m_processes->resize(m_used);
        }
        if (m_index) {
            m_index->Finish();
        }
    }

    void Line(std::string_view line)
    {
        if (!line.empty() && line.front() == '-') {
            if (!m_index) {
                m_index.emplace(m_services);
            }
            const std::string_view name =
                line.size() > kServicePrefixLength ? line.substr(kServicePrefixLength) : std::string_view();
            const auto id = static_cast<std::uint32_t>(m_counter);
            if (IsAscii(name)) {
                m_index->AssignAscii(name, id);
            } else {
                m_index->Assign(std::wstring_view(m_text.CodePage().ToWide(name)), id);
            }
            return;
        }
        // A number past the largest id would need gigabytes of line feeds; such lines
        // share the last number rather than overflow.
        if (m_counter < std::numeric_limits<std::int32_t>::max()) {
            ++m_counter;
        }
        if (m_sink != nullptr) {
            ParseProcessLineInto(line, m_counter, m_scratch);
            (*m_sink)(m_scratch, m_text.CodePage());
            return;
        }
        if (m_used == m_processes->size()) {
            m_processes->emplace_back();
        }
        ParseProcessLineInto(line, m_counter, (*m_processes)[m_used]);
        ++m_used;
    }

private:
    EmulatedProcessList* m_processes = nullptr;
    const ProcessSink* m_sink = nullptr;
    EmulatedProcess m_scratch;
    ServiceList& m_services;
    const CFileText& m_text;  // the code page its lines are in
    std::optional<CEmulationServiceIndex> m_index;  // built at the first service line
    std::int32_t m_counter = 0;
    std::size_t m_used = 0;
};

void AppendService(std::string_view line, ServiceList& services, const sys::CodePage& codePage)
{
    ServiceEntry& entry = services.emplace_back();
    Widen(line, entry.name, codePage);
}

}  // namespace

EmulatedProcess ParseProcessLine(std::string_view line, std::int32_t number)
{
    EmulatedProcess process;
    ParseProcessLineInto(line, number, process);
    return process;
}

void ReadServicesText(std::string_view text, ServiceList& services, const sys::CodePage& codePage)
{
    CFileText file(codePage);
    const auto onLine = [&](std::string_view line) { AppendService(line, services, file.CodePage()); };
    file.Feed(text, onLine);
    file.Finish(onLine);
}

void ReadProcessesText(std::string_view text, EmulatedProcessList& processes, ServiceList& services,
                       const sys::CodePage& codePage)
{
    CFileText file(codePage);
    CProcessesReader reader(processes, services, file);
    const auto onLine = [&reader](std::string_view line) { reader.Line(line); };
    file.Feed(text, onLine);
    file.Finish(onLine);
    reader.Finish();
}

void ReadServicesFile(const std::filesystem::path& directory, ServiceList& services, const sys::CodePage& codePage,
                      bool* notText)
{
    CFileText file(codePage);
    ForEachFileLine(directory / kServicesFileName, file,
                    [&](std::string_view line) { AppendService(line, services, file.CodePage()); });
    if (notText != nullptr) {
        *notText = file.NotText();
    }
}

std::size_t CountProcessLines(const std::filesystem::path& directory)
{
    std::size_t count = 0;
    CFileText file(sys::Latin1CodePage());  // only the lines count
    ForEachFileLine(directory / kProcessesFileName, file, [&count](std::string_view line) {
        if (line.empty() || line.front() != '-') {
            ++count;
        }
    });
    return count;
}

bool ReadProcessesFile(const std::filesystem::path& directory, const ProcessSink& onProcess, ServiceList& services,
                       const sys::CodePage& codePage, bool* notText)
{
    CFileText file(codePage);
    CProcessesReader reader(onProcess, services, file);
    const bool read = ForEachFileLine(directory / kProcessesFileName, file,
                                      [&reader](std::string_view line) { reader.Line(line); });
    reader.Finish();
    if (notText != nullptr) {
        *notText = file.NotText();
    }
    return read;
}

bool ReadProcessesFile(const std::filesystem::path& directory, EmulatedProcessList& processes, ServiceList& services,
                       const sys::CodePage& codePage)
{
    const std::filesystem::path path = directory / kProcessesFileName;
    CFileText file(codePage);
    CProcessesReader reader(processes, services, file);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) {
        reader.ExpectFileSize(size);
    }
    const bool read = ForEachFileLine(path, file, [&reader](std::string_view line) { reader.Line(line); });
    reader.Finish();
    if (!read) {
        // Missing or unreadable: no processes.
        processes.clear();
    }
    return read;
}
