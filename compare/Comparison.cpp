// SPDX-License-Identifier: GPL-2.0-or-later
#include "compare/Comparison.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace {

// Products sort by this rank first: the five kinds listed take 0 to 4 in that order, e.g.
// "antivirus" ranks 1, and every other kind ranks 5, so those come last and, through the key's
// second part, in the order of their kind text.
int KindRank(const std::string& kind)
{
    static const char* const kOrder[] = {"firewall", "antivirus", "antispyware", "company", "service"};
    for (int i = 0; i < 5; ++i) {
        if (kind == kOrder[i]) {
            return i;
        }
    }
    return 5;
}

// A finding takes part only if both listings looked at its part; a type outside the three cases
// counts as not compared.
bool Compared(SourceType type, const ComparedParts& parts)
{
    switch (type) {
    case SourceType::Process: return parts.processes;
    case SourceType::Service: return parts.services;
    case SourceType::Registered: return parts.registeredProducts;
    }
    return false;
}

// One text per place, so that a product's places are looked up, not searched.
std::wstring SourceId(const Finding& finding)
{
    // The type's number becomes one leading digit, e.g. type 2 gives L'2'. A NUL goes before a
    // command line, so a place with no command line ("name") stays apart from one with an empty
    // one ("name" then NUL).
    std::wstring id(1, static_cast<wchar_t>(L'0' + static_cast<int>(finding.type)));
    id += finding.name;
    if (finding.commandLine) {
        id += L'\0';
        id += *finding.commandLine;
    }
    return id;
}

// Points into the findings of the two listings, which must outlive it; Gather sets at least one
// side of each entry it makes.
struct SourceSides {
    const Finding* before = nullptr;
    const Finding* after = nullptr;
};

// index maps each place's SourceId to its position in sources, so the two stay in step; before and
// after record which listings saw the product at all.
struct ProductSides {
    std::vector<SourceSides> sources;  // in the order first seen
    std::unordered_map<std::wstring, std::size_t> index;
    bool before = false;
    bool after = false;
};

using ProductKey = std::tuple<int, std::string, std::wstring>;

// Run once per listing; products are keyed by kind rank, kind and label, so the map holds them in
// the order they are later reported.
void Gather(const ListingFacts& facts, bool isBefore, const ComparedParts& parts,
            std::map<ProductKey, ProductSides>& products)
{
    for (const Finding& finding : facts.findings) {
        if (!Compared(finding.type, parts)) {
            continue;
        }
        ProductSides& product = products[ProductKey{KindRank(finding.kind), finding.kind, finding.label}];
        (isBefore ? product.before : product.after) = true;
        // A new place gets the next free position, the size before its entry is added, e.g. the
        // third place gets 2.
        const auto [at, added] = product.index.emplace(SourceId(finding), product.sources.size());
        if (added) {
            product.sources.emplace_back();
        }
        SourceSides& sides = product.sources[at->second];
        // Two findings of one place (two rows of one product) are the same place.
        const Finding*& side = isBefore ? sides.before : sides.after;
        if (side == nullptr) {
            side = &finding;
        }
    }
}

// A state counts as changed only when both listings know it and the values differ; a state known
// to one side only is not reported.
template <class T>
std::optional<BeforeAfter<T>> Differs(const std::optional<T>& before, const std::optional<T>& after)
{
    if (before && after && *before != *after) {
        return BeforeAfter<T>{*before, *after};
    }
    return std::nullopt;
}

SourceComparison CompareSource(const SourceSides& sides)
{
    // Gather sets at least one side for every entry it makes, so one of the two pointers is always
    // set here.
    const Finding& any = sides.before != nullptr ? *sides.before : *sides.after;
    SourceComparison source;
    source.type = any.type;
    source.name = any.name;
    source.commandLine = any.commandLine;
    // A place seen on one side only is New or Gone and carries no state pairs.
    if (sides.before == nullptr) {
        source.change = Change::New;
        return source;
    }
    if (sides.after == nullptr) {
        source.change = Change::Gone;
        return source;
    }
    source.authenticity = Differs(sides.before->authenticity, sides.after->authenticity);
    source.serviceState = Differs(sides.before->serviceState, sides.after->serviceState);
    source.on = Differs(sides.before->on, sides.after->on);
    source.upToDate = Differs(sides.before->upToDate, sides.after->upToDate);
    const bool changed = source.authenticity || source.serviceState || source.on || source.upToDate;
    source.change = changed ? Change::Changed : Change::Same;
    return source;
}

void CompareProducts(const ListingFacts& before, const ListingFacts& after, Comparison& comparison)
{
    std::map<ProductKey, ProductSides> products;
    Gather(before, true, comparison.compared, products);
    Gather(after, false, comparison.compared, products);
    comparison.products.reserve(products.size());
    for (const auto& [key, sides] : products) {
        ProductComparison& product = comparison.products.emplace_back();
        product.kind = std::get<1>(key);
        product.label = std::get<2>(key);
        product.sources.reserve(sides.sources.size());
        bool placeChanged = false;
        for (const SourceSides& source : sides.sources) {
            product.sources.push_back(CompareSource(source));
            placeChanged = placeChanged || product.sources.back().change != Change::Same;
        }
        // A product in both listings is Changed when any place is other than Same, so a place that
        // came or went is enough.
        product.change = !sides.before ? Change::New
                         : !sides.after ? Change::Gone
                         : placeChanged ? Change::Changed
                                        : Change::Same;
    }
}

// The map is keyed by pointers to the listings' keys, hashed and compared by value, so no key is
// copied; the listings must outlive the map.
struct KeyHash {
    std::size_t operator()(const ProcessKey* key) const noexcept { return ProcessKeyHash()(*key); }
};
struct KeyEqual {
    bool operator()(const ProcessKey* a, const ProcessKey* b) const noexcept { return *a == *b; }
};

struct Counts {
    std::size_t before = 0;
    std::size_t after = 0;
};

// Modules of one key in one listing, each path once, in the order first listed.
struct ModuleSet {
    // The views point into the listing's module texts, which must not change while the set is in
    // use.
    std::vector<std::wstring_view> order;
    std::unordered_set<std::wstring_view> paths;

    void Add(const std::vector<std::wstring>& modules)
    {
        for (const std::wstring& module : modules) {
            if (paths.insert(module).second) {
                order.push_back(module);
            }
        }
    }
};

void CompareModules(const ListingFacts& before, const ListingFacts& after, const std::vector<Counts*>& beforeCounts,
                    const std::vector<Counts*>& afterCounts, Comparison& comparison)
{
    // Only processes in both listings: a new or gone process brings or takes its
    // modules with it. The modules of a key are gathered where its count is kept.
    std::unordered_map<const Counts*, std::pair<ModuleSet, ModuleSet>> modules;
    std::vector<std::size_t> order;  // the first process of each key, in the first listing
    for (std::size_t i = 0; i < before.processes.size(); ++i) {
        // CompareProcesses has evened the counts, so after is zero only for a key absent from the
        // second listing; such a process's modules are not compared.
        if (beforeCounts[i]->after == 0) {
            continue;
        }
        // Every process of one key shares one Counts, so their modules merge into one set: e.g.
        // {a, b} and {b, c} give a, b, c.
        const auto [at, added] = modules.try_emplace(beforeCounts[i]);
        if (added) {
            order.push_back(i);
        }
        at->second.first.Add(before.processes[i].modules);
    }
    for (std::size_t i = 0; i < after.processes.size(); ++i) {
        // A process whose key is not in the first listing finds no entry and is skipped.
        const auto at = modules.find(afterCounts[i]);
        if (at != modules.end()) {
            at->second.second.Add(after.processes[i].modules);
        }
    }
    for (const std::size_t first : order) {
        const ProcessKey& key = before.processes[first].key;
        const auto& [was, is] = modules.find(beforeCounts[first])->second;
        // Per key, in the first listing's order: gone modules first, each in its first-listed
        // order, then new ones.
        for (const std::wstring_view path : was.order) {
            if (!is.paths.contains(path)) {
                comparison.modules.push_back(ModuleChange{key, std::wstring(path), Change::Gone});
            }
        }
        for (const std::wstring_view path : is.order) {
            if (!was.paths.contains(path)) {
                comparison.modules.push_back(ModuleChange{key, std::wstring(path), Change::New});
            }
        }
    }
}

void CompareProcesses(const ListingFacts& before, const ListingFacts& after, Comparison& comparison)
{
    // Each key is hashed once; the count of each process is kept by its place in the
    // list, so that the passes below look nothing up again.
    std::unordered_map<const ProcessKey*, Counts, KeyHash, KeyEqual> counts;
    // The two listings together bound the number of distinct keys, so this reservation covers
    // every insertion.
    counts.reserve(before.processes.size() + after.processes.size());
    std::vector<Counts*> beforeCounts;
    beforeCounts.reserve(before.processes.size());
    for (const ListedProcess& process : before.processes) {
        // The first process of a key supplies the map's pointer; later ones equal to it by value
        // reach the same Counts. Pointers to mapped values stay valid when an unordered_map
        // rehashes.
        Counts& count = counts[&process.key];
        ++count.before;
        beforeCounts.push_back(&count);
    }
    std::vector<Counts*> afterCounts;
    afterCounts.reserve(after.processes.size());
    for (const ListedProcess& process : after.processes) {
        Counts& count = counts[&process.key];
        ++count.after;
        afterCounts.push_back(&count);
    }
    // Each key once: at its first process in the listing that has more of it.
    for (std::size_t i = 0; i < before.processes.size(); ++i) {
        Counts& count = *beforeCounts[i];
        // E.g. a key listed three times before and once after reports Gone with count 2; setting
        // before to 1 keeps its later processes from reporting again.
        if (count.before > count.after) {
            comparison.processes.push_back(
                ProcessChange{before.processes[i].key, Change::Gone, count.before - count.after});
            count.before = count.after;
        }
    }
    for (std::size_t i = 0; i < after.processes.size(); ++i) {
        Counts& count = *afterCounts[i];
        // After both passes, each key's two counts equal the smaller of its original counts.
        if (count.after > count.before) {
            comparison.processes.push_back(ProcessChange{after.processes[i].key, Change::New, count.after - count.before});
            count.after = count.before;
        }
    }
    // The counts are now even: a key with none left is in one listing only.
    if (comparison.compared.modules) {
        CompareModules(before, after, beforeCounts, afterCounts, comparison);
    }
}

}  // namespace

// A product counts only when it is not Same; the firewall counts only when its state differs, not
// its name.
bool Comparison::Changed() const
{
    return FirewallChanged() || !processes.empty() || !modules.empty() ||
           std::any_of(products.begin(), products.end(),
                       [](const ProductComparison& product) { return product.change != Change::Same; });
}

Comparison CompareListings(const ListingFacts& before, const ListingFacts& after)
{
    Comparison comparison;
    comparison.before = before.origin;
    comparison.after = after.origin;
    comparison.beforeMode = before.options.listMode;
    comparison.afterMode = after.options.listMode;
    // The parts follow ComparedParts' field order: verdict present, registered products, service
    // section, processes walked, process list, modules listed.
    const auto partsOf = [](const ListingFacts& facts) {
        return ComparedParts{facts.firewall.has_value(), facts.registeredProducts, facts.serviceSection,
                             facts.processesWalked,      facts.processList,        facts.modulesListed};
    };
    comparison.beforeHas = partsOf(before);
    comparison.afterHas = partsOf(after);
    ComparedParts& parts = comparison.compared;
    const ComparedParts& a = comparison.beforeHas;
    const ComparedParts& b = comparison.afterHas;
    // A part missing from either side is left out, e.g. a listing without services removes the
    // service places of every product from the comparison.
    parts = ComparedParts{a.firewall && b.firewall,       a.registeredProducts && b.registeredProducts,
                          a.services && b.services,       a.processes && b.processes,
                          a.processList && b.processList, a.modules && b.modules};

    if (parts.firewall) {
        comparison.firewall = BeforeAfter<FirewallVerdict>{*before.firewall, *after.firewall};
    }
    // Products are compared in every case; Compared then drops the places of parts not shared.
    CompareProducts(before, after, comparison);
    // Process and module changes need both listings to list processes one by one.
    if (parts.processList) {
        CompareProcesses(before, after, comparison);
    }
    return comparison;
}
