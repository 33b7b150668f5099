// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/SignatureSources.h"

#include <vector>

#include <cstdlib>

#include "recognition/SignatureFile.h"
#include "text/CodePage.h"

namespace {

std::filesystem::path PathOf(const std::wstring& text)
{
#ifdef _WIN32
    return std::filesystem::path(text);
#else
    return std::filesystem::path(sys::WideToCodePage(text));
#endif
}

bool Absolute(const std::wstring& path)
{
    return !path.empty() && path.front() == L'/';
}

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
    if (sources.givenOnly) {
        return CSignatureTables::GivenOnly();
    }
    std::vector<SignatureFileRow> rows;
    SignatureFileOutcome outcome = SignatureFileOutcome::Read;
    for (const std::filesystem::path& file : sources.files) {
        if (!ReadSignatureFile(file, rows, message, outcome)) {
            return std::nullopt;
        }
    }
    if (sources.userFile) {
        const std::filesystem::path file = UserSignatureFile(sources.environment);
        if (!file.empty() && !ReadSignatureFile(file, rows, message, outcome)) {
            if (outcome == SignatureFileOutcome::Refused) {
                return std::nullopt;
            }
            if (outcome == SignatureFileOutcome::Unreachable && warnings != nullptr) {
                warnings->push_back(message + L" (its rows are left out)");
            }
        }
        message.clear();
    }
    CSignatureTables tables = CSignatureTables::BuiltIn();
    for (SignatureFileRow& row : rows) {
        tables.Append(row.table, std::move(row.row));
    }
    return tables;
}
