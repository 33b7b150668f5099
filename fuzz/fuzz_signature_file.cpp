// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the signature file reader: it takes a text whole or not at
// all, every row it takes is one a listing can use, and one input's heap stays within
// the shared bound.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "recognition/Matching.h"
#include "recognition/SignatureFile.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::CHeapPeak heap;
    // A copy of exactly the input's size, so reading past it is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::vector<SignatureFileRow> rows(1);
    std::size_t line = 0;
    std::wstring reason;
    const bool taken = ParseSignatureText(bytes, rows, line, reason);
    if (!taken) {
        Require(rows.size() == 1);
        Require(line >= 1 && line <= size + 1);
        Require(!reason.empty());
        heap.CheckBound();
        return 0;
    }
    Require(line == 0 && reason.empty());

    CSignatureTables tables = CSignatureTables::GivenOnly();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const SignatureRow& row = rows[i].row;
        Require(!row.fragment.empty() && row.fragment.size() <= kSignatureTextLimit);
        Require(row.label.size() <= kSignatureTextLimit);
        Require(!row.label.empty() || rows[i].table == SignatureTable::Company);
        for (const wchar_t c : row.fragment + row.label) {
            Require(c >= 0x20 && c != 0x7F);
        }
        tables.Append(rows[i].table, row);
    }

    // The rows work in a listing: matching the input itself as every kind of name.
    RecognitionCounters counters(tables);
    const std::size_t length = std::min<std::size_t>(size, 300);
    const std::wstring name(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    MatchProcessName(tables, name, false, counters);
    MatchCompany(tables, name, counters);
    MatchService(tables, name, name, counters);
    heap.CheckBound();
    return 0;
}
