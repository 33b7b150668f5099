// SPDX-License-Identifier: GPL-2.0-or-later
#include "compare/ListingJson.h"

#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "text/Utf8.h"

namespace {

using Json = nlohmann::json;

// What is wrong with the document, and where; thrown only inside this file.
struct Damaged {
    // The message already carries the path of the member it is about.
    std::string message;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    // For example, Fail("processes[3].name", "missing") gives "processes[3].name: missing". An
    // empty path gives the bare message.
    throw Damaged{where.empty() ? what : where + ": " + what};
}

std::string Member(const std::string& where, const char* name)
{
    // The top level has no leading dot: Member("", "format") gives "format", and Member("options",
    // "mode") gives "options.mode".
    return where.empty() ? name : where + "." + name;
}

std::string Item(const std::string& where, std::size_t index)
{
    // For example, Item("processes", 2) gives "processes[2]".
    return where + "[" + std::to_string(index) + "]";
}

const Json& Need(const Json& object, const std::string& where, const char* name)
{
    // Callers first check that the value is an object, so a missing member is reported as missing
    // and not as a wrong type.
    const auto found = object.find(name);
    if (found == object.end()) {
        Fail(Member(where, name), "missing");
    }
    return *found;
}

const Json& Object(const Json& value, const std::string& where)
{
    // Returns the same value, so a check and its use fit in one expression.
    if (!value.is_object()) {
        Fail(where, "not an object");
    }
    return value;
}

const Json& Array(const Json& value, const std::string& where)
{
    if (!value.is_array()) {
        Fail(where, "not a list");
    }
    return value;
}

std::wstring Text(const Json& value, const std::string& where)
{
    if (!value.is_string()) {
        Fail(where, "not a text");
    }
    // The JSON text is UTF-8; the facts hold wide strings.
    return sys::Utf8ToWide(value.get_ref<const std::string&>());
}

std::optional<std::wstring> TextOrNull(const Json& value, const std::string& where)
{
    // JSON null gives no value; any other value must be a string.
    if (value.is_null()) {
        return std::nullopt;
    }
    return Text(value, where);
}

bool Flag(const Json& value, const std::string& where)
{
    // Only JSON true and false are accepted; a number such as 1 fails.
    if (!value.is_boolean()) {
        Fail(where, "not true or false");
    }
    return value.get<bool>();
}

// The value of a word among the words given, in their order.
template <class T, std::size_t N>
T Word(const Json& value, const std::string& where, const std::pair<const char*, T> (&words)[N])
{
    if (!value.is_string()) {
        Fail(where, "not a text");
    }
    const std::string& word = value.get_ref<const std::string&>();
    for (const auto& [text, meaning] : words) {
        if (word == text) {
            return meaning;
        }
    }
    // The value is cut to 40 bytes in the message, so a long value does not swamp it.
    Fail(where, "unknown value '" + word.substr(0, 40) + "'");
}

// Each table lists every word the reader accepts for its member; any other word fails with that
// member's path.
constexpr std::pair<const char*, std::int32_t> kModes[] = {
    {"simple", ListMode::Simple},
    {"processes", ListMode::ProcessesOnly},
    {"services", ListMode::ProcessesServices},
    {"modules", ListMode::ProcessesModules},
    {"services-only", ListMode::ServicesOnly},
};
constexpr std::pair<const char*, FirewallState> kFirewallStates[] = {
    {"on", FirewallState::On}, {"off", FirewallState::Off}, {"error", FirewallState::Error}};
constexpr std::pair<const char*, ServiceState> kServiceStates[] = {
    {"running", ServiceState::Running}, {"stopped", ServiceState::Stopped},   {"starting", ServiceState::Starting},
    {"stopping", ServiceState::Stopping}, {"paused", ServiceState::Paused},   {"failed", ServiceState::Failed},
    {"unknown", ServiceState::Unknown}};
constexpr std::pair<const char*, AuthenticityState> kAuthenticityStates[] = {
    {"verified", AuthenticityState::Verified},
    {"tampered", AuthenticityState::Tampered},
    {"unverified", AuthenticityState::Unverified},
    {"unknown", AuthenticityState::Unknown}};
// The words map to themselves. Word is used only to reject other kinds, so "service" is refused on
// a process row and "company" on a registered product.
constexpr std::pair<const char*, const char*> kProcessKinds[] = {
    {"firewall", "firewall"}, {"antivirus", "antivirus"}, {"antispyware", "antispyware"}, {"company", "company"}};
constexpr std::pair<const char*, const char*> kRegisteredKinds[] = {
    {"antivirus", "antivirus"}, {"antispyware", "antispyware"}, {"firewall", "firewall"}};

// The name is checked before the version, so a comparison document or some other format gets its
// own message instead of a version error.
void ReadFormat(const Json& document, int& version)
{
    const Json& format = Object(Need(document, "", "format"), "format");
    const Json& name = Need(format, "format", "name");
    if (!name.is_string()) {
        Fail("format.name", "not a text");
    }
    const std::string& word = name.get_ref<const std::string&>();
    if (word == "kestrove-comparison") {
        Fail("", "a comparison, not a listing");
    }
    if (word != "kestrove-listing") {
        Fail("", "not a Kestrove listing (format '" + word.substr(0, 40) + "')");
    }
    const Json& number = Need(format, "format", "version");
    if (!number.is_number_integer()) {
        Fail("format.version", "not a whole number");
    }
    // The range is checked on 64 bits, so the cast to int at the end happens only for a version
    // within both bounds, and both bounds are named in the message.
    const auto value = number.get<std::int64_t>();
    const std::string range =
        " (this program reads " + std::to_string(kOldestListingVersion) + " to " + std::to_string(kNewestListingVersion) + ")";
    if (value > kNewestListingVersion) {
        Fail("", "format version " + std::to_string(value) + " is newer than this program reads" + range);
    }
    if (value < kOldestListingVersion) {
        Fail("", "format version " + std::to_string(value) + " is older than this program reads" + range);
    }
    version = static_cast<int>(value);
}

void ReadOptions(const Json& document, ListingFacts& facts)
{
    const Json& options = Object(Need(document, "", "options"), "options");
    ListOptions& list = facts.options;
    list.listMode = Word(Need(options, "options", "mode"), "options.mode", kModes);
    // The mode-derived flags, such as simple and modulesMode, are set here, right after the mode
    // is read; ReadDocument reads them later.
    SetModeFlags(list);
    const std::pair<const char*, int ListOptions::*> flags[] = {
        {"showPid", &ListOptions::showPid},         {"showParentPid", &ListOptions::showParentPid},
        {"versionInfo", &ListOptions::versionInfo}, {"showCommand", &ListOptions::showCommand},
        {"activity", &ListOptions::activity},       {"hideSystem", &ListOptions::hideSystem},
        {"hideUser", &ListOptions::hideUser},       {"hideWindows", &ListOptions::hideWindows},
        {"hideOwn", &ListOptions::hideOwn},
    };
    for (const auto& [name, member] : flags) {
        // Every flag must be present and a JSON boolean; each is stored as 1 or 0 in its int
        // member.
        list.*member = Flag(Need(options, "options", name), Member("options", name)) ? 1 : 0;
    }
    // baseTables is kept in the facts, not in ListOptions.
    facts.baseTables = Flag(Need(options, "options", "baseTables"), "options.baseTables");
}

void ReadFirewall(const Json& document, ListingFacts& facts)
{
    // The member must be present, but null is allowed; it leaves facts.firewall empty.
    const Json& firewall = Need(document, "", "firewall");
    if (firewall.is_null()) {
        return;
    }
    Object(firewall, "firewall");
    FirewallVerdict verdict;
    verdict.name = Text(Need(firewall, "firewall", "firewall"), "firewall.firewall");
    verdict.state = Word(Need(firewall, "firewall", "state"), "firewall.state", kFirewallStates);
    facts.firewall = std::move(verdict);
}

void ReadRegisteredProducts(const Json& list, ListingFacts& facts)
{
    const std::string where = "registeredProducts";
    Array(list, where);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = Item(where, i);
        const Json& product = Object(list[i], at);
        Finding found;
        found.kind = Word(Need(product, at, "kind"), Member(at, "kind"), kRegisteredKinds);
        found.name = Text(Need(product, at, "name"), Member(at, "name"));
        // The name also serves as the label, matching RegisteredFindings.
        found.label = found.name;
        found.type = SourceType::Registered;
        found.on = Flag(Need(product, at, "on"), Member(at, "on"));
        // upToDate must be present but may be null; null leaves it unset.
        const Json& upToDate = Need(product, at, "upToDate");
        if (!upToDate.is_null()) {
            found.upToDate = Flag(upToDate, Member(at, "upToDate"));
        }
        facts.findings.push_back(std::move(found));
    }
}

void ReadServices(const Json& list, ListingFacts& facts)
{
    const std::string where = "services";
    Array(list, where);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = Item(where, i);
        const Json& service = Object(list[i], at);
        const Json& recognised = Need(service, at, "recognised");
        // A null recognised means an unrecognised service, which gives no finding. Any other value
        // must be an object.
        if (recognised.is_null()) {
            continue;
        }
        const std::string match = Member(at, "recognised");
        Object(recognised, match);
        Finding found;
        found.kind = "service";
        found.label = Text(Need(recognised, match, "label"), Member(match, "label"));
        found.type = SourceType::Service;
        found.name = Text(Need(service, at, "name"), Member(at, "name"));
        // Format versions 1 and 2 do not tell a service's state.
        if (const auto state = service.find("state"); state != service.end()) {
            const ServiceState value = Word(*state, Member(at, "state"), kServiceStates);
            // "unknown" is accepted but left unset, as in FactsOfListing.
            if (value != ServiceState::Unknown) {
                found.serviceState = value;
            }
        }
        facts.findings.push_back(std::move(found));
    }
}

// One process: its findings, and where the mode lists processes, its key and modules.
void ReadProcess(const Json& process, const std::string& at, ListingFacts& facts)
{
    Object(process, at);
    // An own process is skipped before its other members are checked.
    if (Flag(Need(process, at, "own"), Member(at, "own"))) {
        return;  // the listing program itself, another one each run
    }
    std::wstring name = Text(Need(process, at, "name"), Member(at, "name"));
    // commandLine must be present; null means the listing read none.
    std::optional<std::wstring> commandLine = TextOrNull(Need(process, at, "commandLine"), Member(at, "commandLine"));

    const std::string where = Member(at, "recognised");
    const Json& recognised = Array(Need(process, at, "recognised"), where);
    std::optional<AuthenticityState> authenticity;
    // Authenticity is read only when something was recognised. All findings of the process share
    // it.
    if (!recognised.empty()) {
        // Format versions 1 and 2 do not tell a file's authenticity.
        if (const auto checked = process.find("authenticity"); checked != process.end()) {
            const std::string place = Member(at, "authenticity");
            authenticity = Word(Need(Object(*checked, place), place, "state"), Member(place, "state"), kAuthenticityStates);
        }
    }
    for (std::size_t i = 0; i < recognised.size(); ++i) {
        const std::string match = Item(where, i);
        const Json& row = Object(recognised[i], match);
        Finding found;
        found.kind = Word(Need(row, match, "kind"), Member(match, "kind"), kProcessKinds);
        found.label = Text(Need(row, match, "label"), Member(match, "label"));
        // A company row without an alias goes by its company.
        if (found.label.empty() && found.kind == std::string("company")) {
            found.label = Text(Need(row, match, "fragment"), Member(match, "fragment"));
        }
        found.type = SourceType::Process;
        found.name = name;
        found.commandLine = commandLine;
        found.authenticity = authenticity;
        facts.findings.push_back(std::move(found));
    }

    // A process-list entry is added only in the modes that list processes.
    if (!facts.processList) {
        return;
    }
    ListedProcess& listed = facts.processes.emplace_back();
    if (facts.modulesListed) {
        const std::string place = Member(at, "modules");
        const Json& modules = Array(Need(process, at, "modules"), place);
        listed.modules.reserve(modules.size());
        for (std::size_t i = 0; i < modules.size(); ++i) {
            const std::string module = Item(place, i);
            listed.modules.push_back(Text(Need(Object(modules[i], module), module, "path"), Member(module, "path")));
        }
    }
    // The name and command line are moved in last, after every finding has taken its copy.
    listed.key = ProcessKey{std::move(name), std::move(commandLine)};
}

void ReadDocument(const Json& document, ListingFacts& facts)
{
    Object(document, "");
    // The format is read first, so a document of the wrong kind fails before any other member is
    // checked.
    ReadFormat(document, facts.origin.formatVersion);
    if (const auto time = document.find("time"); time != document.end()) {
        if (!time->is_string()) {
            Fail("time", "not a text");
        }
        facts.origin.time = time->get<std::string>();
    }
    if (const auto host = document.find("host"); host != document.end()) {
        facts.origin.host = Text(*host, "host");
    }
    ReadOptions(document, facts);
    ReadFirewall(document, facts);
    const ListOptions& options = facts.options;
    // processList and modulesListed are set before the processes are read, because ReadProcess
    // reads both.
    facts.processList = !options.simple && options.listMode != ListMode::ServicesOnly;
    facts.modulesListed = facts.processList && options.modulesMode;

    if (const auto products = document.find("registeredProducts"); products != document.end()) {
        facts.registeredProducts = true;
        ReadRegisteredProducts(*products, facts);
    }
    if (const auto services = document.find("services"); services != document.end()) {
        facts.serviceSection = true;
        ReadServices(*services, facts);
    }
    const auto processes = document.find("processes");
    // Only a "Services only" listing may lack processes; in that case, processes are not listed
    // one by one.
    if (processes == document.end()) {
        if (options.listMode != ListMode::ServicesOnly) {
            Fail("processes", "missing");
        }
        facts.processList = false;
        return;
    }
    facts.processesWalked = true;
    const Json& list = Array(*processes, "processes");
    if (facts.processList) {
        // Space is reserved only when each process will add an entry.
        facts.processes.reserve(list.size());
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        ReadProcess(list[i], Item("processes", i), facts);
    }
}

// The parser's message without its exception's name: "parse error at line 1, column
// 9: syntax error ...".
std::string ParseMessage(const char* what)
{
    // Drops everything up to and including the first ']', then one space. Without a ']', the whole
    // text is kept. The result is cut to 200 characters.
    const char* text = std::strchr(what, ']');
    std::string message = text != nullptr ? text + 1 : what;
    if (!message.empty() && message.front() == ' ') {
        message.erase(0, 1);
    }
    return message.substr(0, 200);
}

}  // namespace

bool LooksLikeJson(std::string_view bytes)
{
    // A UTF-8 byte order mark may stand before it.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    // Only the first character after blanks is looked at, so empty or blank input gives false. The
    // document is not validated here.
    return first != std::string_view::npos && bytes[first] == '{';
}

bool ReadListingJson(std::string_view bytes, ListingFacts& facts, std::string& error)
{
    // The same prefix that LooksLikeJson skips is removed before parsing.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error& failure) {
        // --repeat writes one listing per line: say so rather than where parsing stopped.
        const std::size_t end = bytes.find('\n');
        // If the first line parses on its own and something other than blanks follows it, the
        // error names JSON Lines. For example, two listings on two lines give that message; input
        // with no line break leaves rest empty and gives the parser's message.
        const std::string_view rest = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos &&
            Json::accept(bytes.substr(0, end))) {
            error = "holds more than one listing (JSON Lines); keep the line of the one to compare";
        } else {
            error = "not JSON: " + ParseMessage(failure.what());
        }
        return false;
    }
    try {
        // On failure, facts may already hold whatever was read before the failing member.
        ReadDocument(document, facts);
    } catch (const Damaged& damaged) {
        error = damaged.message;
        return false;
    } catch (const std::exception& failure) {
        error = std::string("cannot be read: ") + failure.what();
        return false;
    }
    return true;
}
