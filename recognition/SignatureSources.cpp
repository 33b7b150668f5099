// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/SignatureSources.h"

#include <unordered_map>
#include <vector>

#include <cstdlib>

#include "text/AsciiCase.h"
#include "recognition/SignatureFile.h"
#include "text/CodePage.h"

namespace {

std::filesystem::path PathOf(const std::wstring& text)
{
#ifdef _WIN32
    return std::filesystem::path(text);
#else
    // Elsewhere than Windows, the wide text is converted back to code-page bytes for the file
    // system.
    return std::filesystem::path(sys::WideToCodePage(text));
#endif
}

bool Absolute(const std::wstring& path)
{
    // Only a leading "/" counts, so a relative or empty XDG_CONFIG_HOME falls back to HOME.
    return !path.empty() && path.front() == L'/';
}

// What makes two rows the same finding: the table, the match kind, the label and the
// fragment as it is compared (process names and companies ignoring ASCII case).
std::wstring RowKey(SignatureTable table, const SignatureRow& row)
{
    // Example: a Company substring row labelled "AVG" starts "30", then "3:AVG", then the
    // lowercased fragment. The length prefix keeps label and fragment apart: label "ab" with
    // fragment "c" gives "2:abc", while label "a" with fragment "bc" gives "1:abc".
    std::wstring key;
    key += static_cast<wchar_t>(L'0' + static_cast<int>(table));
    key += static_cast<wchar_t>(L'0' + static_cast<int>(row.kind));
    key += std::to_wstring(row.label.size()) + L":" + row.label;
    key += table == SignatureTable::Service ? row.fragment : sys::AsciiLower(row.fragment);
    return key;
}

// The rows read from one file.
struct FileRows {
    std::filesystem::path file;
    // end is rows.size() just after the file was read, so the file owns the rows from the previous
    // entry's end up to this one.
    std::size_t end = 0;  // past its last row in the list of all rows
};

}  // namespace

std::wstring ProcessEnvironment(const wchar_t* name)
{
#ifdef _WIN32
    const wchar_t* value = ::_wgetenv(name);
    return value != nullptr ? std::wstring(value) : std::wstring();
#else
    const char* value = std::getenv(sys::WideToCodePage(name).c_str());
    return value != nullptr ? sys::CodePageToWide(value) : std::wstring();
#endif
}

std::filesystem::path XdgSignatureFile(const EnvironmentLookup& environment)
{
    const std::wstring config = environment(L"XDG_CONFIG_HOME");
    if (Absolute(config)) {
        return PathOf(config) / "kestrove" / "signatures.tsv";
    }
    const std::wstring home = environment(L"HOME");
    if (home.empty()) {
        // An empty path tells BuildSignatureTables there is no user file to read.
        return {};
    }
    return PathOf(home) / ".config" / "kestrove" / "signatures.tsv";
}

std::filesystem::path AppDataSignatureFile(const EnvironmentLookup& environment)
{
    const std::wstring appData = environment(L"APPDATA");
    if (appData.empty()) {
        return {};
    }
    return PathOf(appData) / "Kestrove" / "signatures.tsv";
}

std::filesystem::path UserSignatureFile(const EnvironmentLookup& environment)
{
#ifdef _WIN32
    return AppDataSignatureFile(environment);
#else
    return XdgSignatureFile(environment);
#endif
}

std::optional<CSignatureTables> BuildSignatureTables(const SignatureSources& sources, std::wstring& message,
                                                     std::vector<std::wstring>* warnings)
{
    message.clear();
    // With givenOnly, no file is read, not even those named in sources.files.
    if (sources.givenOnly) {
        return CSignatureTables::GivenOnly();
    }
    std::vector<SignatureFileRow> rows;
    SignatureFileOutcome outcome = SignatureFileOutcome::Read;
    std::vector<FileRows> files;
    for (const std::filesystem::path& file : sources.files) {
        // A named file must be read whole: any failure, Missing included, stops the build with the
        // reader's message.
        if (!ReadSignatureFile(file, rows, message, outcome)) {
            return std::nullopt;
        }
        files.push_back({file, rows.size()});
    }
    if (sources.userFile) {
        const std::filesystem::path file = UserSignatureFile(sources.environment);
        if (!file.empty() && !ReadSignatureFile(file, rows, message, outcome)) {
            if (outcome == SignatureFileOutcome::Refused) {
                return std::nullopt;
            }
            if (outcome == SignatureFileOutcome::Unreachable && warnings != nullptr) {
                // "FILE: reason" as the reader says it, told as the warning it is here.
                const std::wstring name = PathText(file);
                // The reader's open-failure message is the name, ": " and the reason; dropping the
                // name and separator leaves only the reason.
                const std::wstring reason = message.size() > name.size() + 2 ? message.substr(name.size() + 2) : message;
                warnings->push_back(name + L": warning: cannot be read (" + reason + L"), its rows are left out");
            }
        }
        // A Missing or Unreachable user file leaves no message, and its entry's end equals the one
        // before, so no row maps to it.
        message.clear();
        files.push_back({file, rows.size()});
    }
    CSignatureTables tables = CSignatureTables::BuiltIn();
    // Where each row in force came from: empty for the built-in ones.
    std::unordered_map<std::wstring, std::wstring> origins;
    // The built-in rows enter origins first, so a file row equal to one of them is reported as
    // repeating a built-in one. Two equal built-in rows share one key without a warning, and both
    // stay in the tables.
    for (const SignatureTable table : {SignatureTable::Firewall, SignatureTable::Antivirus, SignatureTable::Antispyware,
                                       SignatureTable::Company, SignatureTable::Service}) {
        for (const SignatureRow& row : tables.Rows(table)) {
            origins.emplace(RowKey(table, row), std::wstring());
        }
    }
    auto file = files.begin();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A while, not an if, steps over file entries that added no row, since their end equals
        // the one before.
        while (i >= file->end) {
            ++file;
        }
        SignatureFileRow& row = rows[i];
        const std::wstring place = PathText(file->file) + L":" + std::to_wstring(row.line);
        // emplace keeps the first origin for a key, so among equal rows, within one file or across
        // files, the earliest in source order stays and each later one is dropped.
        const auto [known, added] = origins.emplace(RowKey(row.table, row.row), place);
        if (!added) {
            if (warnings != nullptr) {
                warnings->push_back(place + L": warning: the same row as " +
                                    (known->second.empty() ? std::wstring(L"a built-in one") : known->second) +
                                    L", left out");
            }
            continue;
        }
        // Moving out of rows is fine because rows is not used after this loop; the tables keep the
        // MostSpecific rule that BuiltIn set.
        tables.Append(row.table, std::move(row.row));
    }
    return tables;
}
