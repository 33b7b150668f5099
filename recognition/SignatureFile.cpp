// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/SignatureFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "text/Utf8.h"
#include "text/Utf8.h"
#include "sources/emulation/EmulationLines.h"
#include "text/CodePage.h"

namespace {

struct TableName {
    std::string_view word;
    SignatureTable table;
};

// Table words are compared exactly, bytes and case included, so "Firewall" or "firewall " is an
// unknown table.
constexpr TableName kTables[] = {
    {"firewall", SignatureTable::Firewall}, {"antivirus", SignatureTable::Antivirus},
    {"antispyware", SignatureTable::Antispyware}, {"company", SignatureTable::Company},
    {"service", SignatureTable::Service},
};

struct KindName {
    std::string_view word;
    MatchKind kind;
};

// A fourth column must be one of these words exactly; without it the row is a substring row.
constexpr KindName kKinds[] = {
    {"substring", MatchKind::Substring}, {"whole", MatchKind::WholeName}, {"prefix", MatchKind::Prefix}};

// Every tab starts a new column and nothing is trimmed. So "a\t\tb" gives three columns with an
// empty middle one, a trailing tab gives an empty last column, and a line without tabs gives one
// column.
std::vector<std::string_view> SplitColumns(std::string_view line)
{
    std::vector<std::string_view> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        columns.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) {
            return columns;
        }
        start = tab + 1;
    }
}

// Strict UTF-8: what decodes and encodes back to the same bytes (no stray, overlong
// or surrogate sequences).
bool IsUtf8(std::string_view bytes)
{
    return sys::WideToUtf8(sys::Utf8ToWide(bytes)) == bytes;
}

std::wstring Quoted(std::string_view word)
{
    return L"'" + sys::Utf8ToWide(word) + L"'";
}

// Checks a fragment or label; empty reason when it is good.
std::wstring CheckText(std::string_view column, const std::wstring& text, const wchar_t* what, bool mayBeEmpty)
{
    // Length is counted in wide characters after decoding, while control characters are sought in
    // the raw bytes. A tab cannot reach this check because the columns were split on it.
    if (text.empty() && !mayBeEmpty) {
        return std::wstring(L"empty ") + what;
    }
    if (text.size() > kSignatureTextLimit) {
        return std::wstring(what) + L" longer than " + std::to_wstring(kSignatureTextLimit) + L" characters";
    }
    for (const char c : column) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return std::wstring(what) + L" holds a control character";
        }
    }
    return {};
}

// One row from one line; empty reason when it is good.
std::wstring ParseRow(std::string_view line, SignatureFileRow& out)
{
    // The whole line is checked before splitting, so a byte that does not round-trip in any column
    // refuses it.
    if (!IsUtf8(line)) {
        return L"not UTF-8 text";
    }
    const std::vector<std::string_view> columns = SplitColumns(line);
    if (columns.size() < 3) {
        return L"missing column: expected table, fragment and label, separated by tabs";
    }
    if (columns.size() > 4) {
        return L"too many columns: expected table, fragment, label and an optional match kind";
    }

    bool known = false;
    for (const TableName& name : kTables) {
        if (columns[0] == name.word) {
            out.table = name.table;
            known = true;
        }
    }
    if (!known) {
        return L"unknown table " + Quoted(columns[0]) +
               L" (firewall, antivirus, antispyware, company or service)";
    }

    out.row.fragment = sys::Utf8ToWide(columns[1]);
    out.row.label = sys::Utf8ToWide(columns[2]);
    if (std::wstring reason = CheckText(columns[1], out.row.fragment, L"fragment", false); !reason.empty()) {
        return reason;
    }
    // Only a company row may leave its label empty, and its messages call the label an alias.
    const bool company = out.table == SignatureTable::Company;
    if (std::wstring reason = CheckText(columns[2], out.row.label, company ? L"alias" : L"label", company);
        !reason.empty()) {
        return reason;
    }

    out.row.kind = MatchKind::Substring;
    // A fourth column that is present but empty (a trailing tab) is an unknown match kind, not the
    // default.
    if (columns.size() == 4) {
        known = false;
        for (const KindName& name : kKinds) {
            if (columns[3] == name.word) {
                out.row.kind = name.kind;
                known = true;
            }
        }
        if (!known) {
            return L"unknown match kind " + Quoted(columns[3]) + L" (substring, whole or prefix)";
        }
    }
    return {};
}

bool IsBlank(std::string_view line)
{
    // An empty line counts as blank too, which keeps line.front() in the caller from reading an
    // empty view.
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool ParseSignatureText(std::string_view text, std::vector<SignatureFileRow>& rows, std::size_t& badLine,
                        std::wstring& reason)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<SignatureFileRow> read;
    std::size_t number = 0;
    badLine = 0;
    reason.clear();
    // number counts every line, blank and comment lines included, so a reported number is the line
    // in the file. After the first bad line, later lines are counted but not parsed.
    ForEachLine(text, [&](std::string_view line) {
        ++number;
        // Only "#" as the first byte makes a comment: " # note" has no tab, so it is parsed as a
        // row and refused as a missing column.
        if (badLine != 0 || IsBlank(line) || line.front() == '#') {
            return;
        }
        SignatureFileRow row{};
        row.line = number;
        std::wstring why = ParseRow(line, row);
        if (!why.empty()) {
            badLine = number;
            reason = std::move(why);
            return;
        }
        read.push_back(std::move(row));
    });
    // Rows gather in read and join rows only when every line passed, which leaves the caller's
    // rows unchanged on failure.
    if (badLine != 0) {
        return false;
    }
    rows.insert(rows.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

std::wstring PathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    return path.wstring();
#else
    return sys::CodePageToWide(path.string());
#endif
}

bool ReadSignatureFile(const std::filesystem::path& file, std::vector<SignatureFileRow>& rows, std::wstring& message,
                       SignatureFileOutcome& outcome)
{
    // Refused is the default, so a folder, an oversized or unreadable file, a bad line and any
    // open error other than the four errno values below all report Refused.
    outcome = SignatureFileOutcome::Refused;
    message.clear();
    const std::wstring name = PathText(file);
    std::error_code error;
    // The error_code overload does not throw; when the check itself fails it returns false, and
    // the open below reports the error.
    if (std::filesystem::is_directory(file, error)) {
        message = name + L": is a folder, not a file";
        return false;
    }
#ifdef _WIN32
    std::unique_ptr<std::FILE, FileClose> in(_wfopen(file.c_str(), L"rb"));
#else
    std::unique_ptr<std::FILE, FileClose> in(std::fopen(file.c_str(), "rb"));
#endif
    if (in == nullptr) {
        // errno is read straight after the failed open; ENOTDIR, a path component that is not a
        // folder, counts as missing.
        if (errno == ENOENT || errno == ENOTDIR) {
            outcome = SignatureFileOutcome::Missing;
        } else if (errno == EACCES || errno == EPERM) {
            outcome = SignatureFileOutcome::Unreachable;
        }
        message = name + L": " + sys::CodePageToWide(std::strerror(errno));
        return false;
    }
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in.get())) > 0) {
        // The limit is checked before appending, so at most kSignatureFileLimit bytes are held. At
        // 4 MiB, a file of 4194304 bytes is read whole and one of 4194305 is refused on its last
        // chunk.
        if (text.size() + got > kSignatureFileLimit) {
            message = name + L": larger than " + std::to_wstring(kSignatureFileLimit / (1024 * 1024)) + L" MiB";
            return false;
        }
        text.append(buffer, got);
    }
    // fread returning 0 ends the loop both at end of file and on an error; ferror tells the two
    // apart.
    if (std::ferror(in.get())) {
        message = name + L": cannot be read";
        return false;
    }
    std::size_t line = 0;
    std::wstring reason;
    if (!ParseSignatureText(text, rows, line, reason)) {
        message = name + L":" + std::to_wstring(line) + L": " + reason;
        return false;
    }
    outcome = SignatureFileOutcome::Read;
    return true;
}
