// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising security products by name with a set of tables: process names and
// companies ignore case, service names keep it. Which of several matching rows count
// is the tables' rule (MatchRule); every row that counts moves its counter where
// counters are given.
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
// tables, in that order, and returns the rows that count, in that order: every
// matching row, or in each table its most specific ones. The own process is
// recognised but moves no counter.
std::vector<ProcessMatch> MatchProcessName(const CSignatureTables& tables, std::wstring_view name, bool ownProcess,
                                           RecognitionCounters* counters = nullptr);
inline std::vector<ProcessMatch> MatchProcessName(const CSignatureTables& tables, std::wstring_view name,
                                                  bool ownProcess, RecognitionCounters& counters)
{
    return MatchProcessName(tables, name, ownProcess, &counters);
}

// Tests a company text against every vendor row; counts the matching rows that count
// (all, or those not lying inside a longer one's match) and tells whether any did.
// rows, when given, receives them in order.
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

// Tests the given rows' name fragments against the display name, then their vendor
// labels, then the appended rows against the display name and the short service name
// (empty when unknown, as in emulation mode). Returns the first match, or the first
// of the most specific matches, and counts that one row in its column's array.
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

