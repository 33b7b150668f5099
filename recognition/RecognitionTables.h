// The built-in tables of security products, recognised by fragments of process,
// company and service names. Row order is the order of testing, of the notes on a
// process line and of the summary lines, so it must not change.
#pragma once

#include <array>
#include <cstddef>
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

// A fragment of a service or driver name and its vendor label. The vendor column is
// also a second list of fragments.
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
