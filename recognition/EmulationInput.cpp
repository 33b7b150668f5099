#include "recognition/EmulationInput.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/CoreCalls.h"
#include "recognition/EmulationLines.h"

namespace {

bool g_emulationMode = false;

constexpr std::string_view kServicesFileName = "services.txt";
constexpr std::string_view kProcessesFileName = "processes.txt";

// The report writes a service as "-- name" under its process.
constexpr std::size_t kServicePrefixLength = 3;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads the whole file as bytes. False when it cannot be opened or a read fails
// (a directory of that name opens on some systems but cannot be read).
bool ReadWholeFile(std::string_view name, std::string& contents)
{
    const std::string path(name);
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return false;
    }
    contents.clear();
    char chunk[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        contents.append(chunk, got);
        if (got < sizeof chunk) {
            break;
        }
    }
    return std::ferror(file.get()) == 0;
}

// The part of the line from start on, at most length characters; a negative length
// means up to the end of the line, and a start past the end gives empty text.
std::string_view Part(std::string_view line, std::ptrdiff_t start, std::ptrdiff_t length)
{
    const auto size = static_cast<std::ptrdiff_t>(line.size());
    if (start < 0 || start >= size) {
        return {};
    }
    if (length < 0 || length > size - start) {
        length = size - start;
    }
    return line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

std::ptrdiff_t Position(std::size_t found)
{
    return found == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(found);
}

// Where each service name stands first in the list, so that a service line finds its
// entry without scanning the list.
class CServiceIndex {
public:
    explicit CServiceIndex(ServiceList& services) : m_services(services)
    {
        m_firstPosition.reserve(services.size());
        for (std::size_t i = 0; i < services.size(); ++i) {
            m_firstPosition.emplace(services[i].name, i);
        }
    }

    void Assign(std::wstring name, std::uint32_t processId)
    {
        const auto found = m_firstPosition.find(name);
        if (found != m_firstPosition.end()) {
            m_services[found->second].processId = processId;
            return;
        }
        m_services.push_back(ServiceEntry{name, processId});
        m_firstPosition.emplace(std::move(name), m_services.size() - 1);
    }

private:
    ServiceList& m_services;
    std::unordered_map<std::wstring, std::size_t> m_firstPosition;
};

}  // namespace

bool EmulationMode()
{
    return g_emulationMode;
}

void SetEmulationMode(bool on)
{
    g_emulationMode = on;
}

EmulatedProcessList& TheEmulatedProcessList()
{
    static EmulatedProcessList list;
    return list;
}

EmulatedProcess ParseProcessLine(std::string_view line, std::int32_t number)
{
    const std::ptrdiff_t open = Position(line.find('('));
    const std::ptrdiff_t slash = Position(line.rfind('/'));
    const std::ptrdiff_t close = Position(line.find(')'));

    EmulatedProcess process;
    process.number = number;
    // The name stops before the blank in front of "("; with no "(" or "(" first it is
    // the whole line.
    process.name = std::string(Part(line, 0, open - 1));
    // Names are often paths, so a "/" counts as the company separator only inside
    // the parentheses.
    if (open >= 0 && slash > open) {
        process.company = std::string(Part(line, open + 1, slash - open - 2));
        process.description = std::string(Part(line, slash + 2, close - slash - 2));
    }
    return process;
}

void ReadServicesText(std::string_view text, ServiceList& services)
{
    ForEachLine(text, [&services](std::string_view line) {
        services.push_back(ServiceEntry{sys::CodePageToWide(line), 0});
    });
}

void ReadProcessesText(std::string_view text, EmulatedProcessList& processes, ServiceList& services)
{
    processes.clear();
    std::optional<CServiceIndex> index;  // built at the first service line
    std::int32_t counter = 0;
    ForEachLine(text, [&](std::string_view line) {
        if (!line.empty() && line.front() == '-') {
            if (!index) {
                index.emplace(services);
            }
            const std::string_view name = line.size() > kServicePrefixLength
                                              ? line.substr(kServicePrefixLength)
                                              : std::string_view();
            index->Assign(sys::CodePageToWide(name), static_cast<std::uint32_t>(counter));
            return;
        }
        // A number past the largest id would need a file of gigabytes of line feeds;
        // such lines share the last number rather than overflow.
        if (counter < std::numeric_limits<std::int32_t>::max()) {
            ++counter;
        }
        processes.push_back(ParseProcessLine(line, counter));
    });
}

void ReadServicesFile(ServiceList& services)
{
    std::string contents;
    if (!ReadWholeFile(kServicesFileName, contents)) {
        return;
    }
    ReadServicesText(contents, services);
}

void ReadProcessesFile(ServiceList& services)
{
    EmulatedProcessList& processes = TheEmulatedProcessList();
    processes.clear();
    std::string contents;
    if (!ReadWholeFile(kProcessesFileName, contents)) {
        return;
    }
    ReadProcessesText(contents, processes, services);
}
