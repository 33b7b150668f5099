// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising security products by name with a set of tables: process names and
// companies ignore case, service names keep it. Every match moves its row's counter
// where counters are given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/RecognitionCounters.h"
#include "recognition/RecognitionTables.h"
#include "recognition/SignatureTables.h"

// One matching row of a process table.
struct ProcessMatch {
    ProcessTable table;
    std::size_t row;

    bool operator==(const ProcessMatch&) const = default;
};

// The product label of a matching row.
std::wstring_view ProcessMatchLabel(const CSignatureTables& tables, const ProcessMatch& match);

// Tests the name against every row of the firewall, antivirus and antispyware
// tables, in that order, without stopping at a match, and returns every matching
// row. The own process is recognised but moves no counter.
std::vector<ProcessMatch> MatchProcessName(const CSignatureTables& tables, std::wstring_view name, bool ownProcess,
                                           RecognitionCounters* counters = nullptr);
inline std::vector<ProcessMatch> MatchProcessName(const CSignatureTables& tables, std::wstring_view name,
                                                  bool ownProcess, RecognitionCounters& counters)
{
    return MatchProcessName(tables, name, ownProcess, &counters);
}

// Tests a company text against every vendor row; counts every matching row and
// tells whether any matched. rows, when given, receives the matching rows in order.
bool MatchCompany(const CSignatureTables& tables, std::wstring_view company, RecognitionCounters* counters,
                  std::vector<std::size_t>* rows = nullptr);
inline bool MatchCompany(const CSignatureTables& tables, std::wstring_view company, RecognitionCounters& counters,
                         std::vector<std::size_t>* rows = nullptr)
{
    return MatchCompany(tables, company, &counters, rows);
}
inline bool MatchCompany(const CSignatureTables& tables, std::wstring_view company, std::vector<std::size_t>* rows)
{
    return MatchCompany(tables, company, nullptr, rows);
}

// Which column of the service table a service name matched.
enum class ServiceColumn { Fragment, Vendor };

struct ServiceMatch {
    std::size_t row;
    ServiceColumn column;
    std::wstring_view vendor;  // the row's vendor label

    bool operator==(const ServiceMatch&) const = default;
};

// The first given row whose name fragment occurs in the display name, else the first
// given row whose vendor label does, else the first appended row that matches the
// display name or the short service name (empty when unknown, as in emulation mode);
// that one row is counted in its column's array.
std::optional<ServiceMatch> MatchService(const CSignatureTables& tables, std::wstring_view name,
                                         std::wstring_view serviceName, RecognitionCounters* counters = nullptr);
inline std::optional<ServiceMatch> MatchService(const CSignatureTables& tables, std::wstring_view name,
                                                std::wstring_view serviceName, RecognitionCounters& counters)
{
    return MatchService(tables, name, serviceName, &counters);
}
inline std::optional<ServiceMatch> MatchService(const CSignatureTables& tables, std::wstring_view name,
                                                RecognitionCounters& counters)
{
    return MatchService(tables, name, {}, &counters);
}

// One row on its own, by its kind, as the operations above test it: a process-table
// row against a process name, and an appended service row against a service.
bool ProcessRowMatches(const SignatureRow& row, std::wstring_view name);
bool AppendedServiceRowMatches(const SignatureRow& row, std::wstring_view name, std::wstring_view serviceName);

