// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in tables of security products, recognised by fragments of process,
// company and service names. Row order is the order of testing, of the notes on a
// process line and of the summary lines, so it must not change.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// A fragment of a process name and the product label the report shows for it.
struct ProcessTableRow {
    std::wstring_view fragment;
    std::wstring_view label;
};

// A fragment of a company name and the product name the vendor is better known by
// (empty for none).
struct VendorCompanyRow {
    std::wstring_view company;
    std::wstring_view alias;
};

// A fragment of a service or driver name and its vendor label. In the given rows the
// vendor column is also a second list of fragments; the rows appended after them
// (AppendedRecognitionRows, signature files) have labels only, since a label such as
// "ESET" would match unrelated names (factory-reset.target, WSReset.exe).
struct ServiceNameRow {
    std::wstring_view fragment;
    std::wstring_view vendor;
};

// The three process tables, in the order in which a process name is tested.
enum class ProcessTable { Firewall, Antivirus, Antispyware };

constexpr std::size_t FirewallProcessRows = 32;
constexpr std::size_t AntivirusProcessRows = 12;
constexpr std::size_t AntispywareProcessRows = 10;
constexpr std::size_t VendorCompanyRows = 17;
constexpr std::size_t ServiceNameRows = 9;

extern const std::array<ProcessTableRow, FirewallProcessRows> FirewallProcessTable;
extern const std::array<ProcessTableRow, AntivirusProcessRows> AntivirusProcessTable;
extern const std::array<ProcessTableRow, AntispywareProcessRows> AntispywareProcessTable;
extern const std::array<VendorCompanyRow, VendorCompanyRows> VendorCompanyTable;
extern const std::array<ServiceNameRow, ServiceNameRows> ServiceNameTable;

// The five tables, in the order in which a signature file names them.
enum class SignatureTable { Firewall, Antivirus, Antispyware, Company, Service };
constexpr std::size_t SignatureTableCount = 5;

// How a row's fragment is compared with a name. Every given row is a substring row.
// A whole-name or prefix row looks at the base name of a process (the part after the
// last "\\" or "/", without the " (deleted)" that Linux adds to a replaced executable),
// case ignored, and ".exe" only where the row has it; at a company as a whole, case
// ignored; and at a service's display name or short name (a systemd unit's name with
// or without ".service"), case kept as for every service row.
enum class MatchKind { Substring, WholeName, Prefix };

// A row appended after the given rows of its table: label is the product label, a
// company's alias (empty for none) or a service's vendor label.
struct AppendedRow {
    SignatureTable table;
    std::wstring_view fragment;
    std::wstring_view label;
    MatchKind kind;
};

// The built-in rows of today's products, in their order within each table. They come
// after the given rows and before the rows of the user's signature files.
extern const std::span<const AppendedRow> AppendedRecognitionRows;
