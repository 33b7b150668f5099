// SPDX-License-Identifier: GPL-2.0-or-later
#include "recognition/SignatureSources.h"

#include <vector>

#include "platform/System.h"
#include "recognition/SignatureFile.h"

namespace {

std::wstring Environment(const wchar_t* name)
{
    std::vector<wchar_t> buffer(256);
    DWORD length = sys::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A value longer than the buffer reports the room it needs, terminator included.
    while (length >= buffer.size() && buffer.size() < 65536) {
        buffer.assign(length + 1, L'\0');
        length = sys::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    return length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
}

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

std::filesystem::path XdgSignatureFile()
{
    const std::wstring config = Environment(L"XDG_CONFIG_HOME");
    if (Absolute(config)) {
        return PathOf(config) / "kestrove" / "signatures.tsv";
    }
    const std::wstring home = Environment(L"HOME");
    if (home.empty()) {
        return {};
    }
    return PathOf(home) / ".config" / "kestrove" / "signatures.tsv";
}

std::filesystem::path AppDataSignatureFile()
{
    const std::wstring appData = Environment(L"APPDATA");
    if (appData.empty()) {
        return {};
    }
    return PathOf(appData) / "Kestrove" / "signatures.tsv";
}

std::filesystem::path UserSignatureFile()
{
#ifdef _WIN32
    return AppDataSignatureFile();
#else
    return XdgSignatureFile();
#endif
}

std::optional<CSignatureTables> BuildSignatureTables(const SignatureSources& sources, std::wstring& message)
{
    message.clear();
    if (sources.givenOnly) {
        return CSignatureTables::GivenOnly();
    }
    std::vector<SignatureFileRow> rows;
    bool missing = false;
    for (const std::filesystem::path& file : sources.files) {
        if (!ReadSignatureFile(file, rows, message, missing)) {
            return std::nullopt;
        }
    }
    if (sources.userFile) {
        const std::filesystem::path file = UserSignatureFile();
        if (!file.empty() && !ReadSignatureFile(file, rows, message, missing) && !missing) {
            return std::nullopt;
        }
        message.clear();
    }
    CSignatureTables tables = CSignatureTables::BuiltIn();
    for (SignatureFileRow& row : rows) {
        tables.Append(row.table, std::move(row.row));
    }
    return tables;
}
