// Recognising security products by name: process names and companies ignore case,
// service names keep it. Every match moves its row's counter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/RecognitionCounters.h"
#include "recognition/RecognitionTables.h"

// One matching row of a process table.
struct ProcessMatch {
    ProcessTable table;
    std::size_t row;

    bool operator==(const ProcessMatch&) const = default;
};

// The product label of a matching row.
std::wstring_view ProcessMatchLabel(const ProcessMatch& match);

// Tests the name against every row of the firewall, antivirus and antispyware
// tables, in that order, without stopping at a match, and returns every matching
// row. The own process is recognised but moves no counter.
std::vector<ProcessMatch> MatchProcessName(std::wstring_view name, bool ownProcess,
                                           RecognitionCounters& counters);

// Tests a company text against every vendor row; counts every matching row and
// tells whether any matched.
bool MatchCompany(std::wstring_view company, RecognitionCounters& counters);

// Which column of the service table a service name matched.
enum class ServiceColumn { Fragment, Vendor };

struct ServiceMatch {
    std::size_t row;
    ServiceColumn column;
    std::wstring_view vendor;  // the row's vendor label

    bool operator==(const ServiceMatch&) const = default;
};

// The first row whose name fragment occurs in the name, else the first row whose
// vendor label does; that one row is counted in its column's array.
std::optional<ServiceMatch> MatchService(std::wstring_view name, RecognitionCounters& counters);
