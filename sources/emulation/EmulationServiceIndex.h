// SPDX-License-Identifier: GPL-2.0-or-later
// Finds, for a service line of processes.txt, the first entry of the service list with
// the same name, without scanning the list: reading a saved report stays linear in its
// size however many services it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/ServiceEntry.h"

class CEmulationServiceIndex {
public:
    // Indexes the entries already in the list; of equal names the first one counts.
    explicit CEmulationServiceIndex(ServiceList& services);
    CEmulationServiceIndex(const CEmulationServiceIndex&) = delete;
    CEmulationServiceIndex& operator=(const CEmulationServiceIndex&) = delete;

    // Gives the first entry of this name the process id, or appends an entry. The name
    // is ASCII bytes (its wide form has the same values) or wide text.
    void AssignAscii(std::string_view name, std::uint32_t processId);
    void Assign(std::wstring_view name, std::uint32_t processId);

    // Writes the process ids given since the last Finish into the list. Until then
    // the ids of entries that were in the list before are only held here.
    void Finish();

private:
    struct Slot {
        std::uint32_t tag = 0;       // the high bits of the name's hash
        std::uint32_t position = 0;  // the list position + 1; 0 for an empty slot
    };

    // The name at a list position: bytes in m_arena, or (kWide: not ASCII, or past
    // the arena's 32-bit reach) the entry's own.
    struct Key {
        static constexpr std::uint32_t kWide = 0xFFFFFFFF;
        std::uint32_t offset = 0;
        std::uint32_t length = kWide;
    };

    template <class Char>
    void AssignName(std::basic_string_view<Char> name, std::uint32_t processId);
    template <class Char>
    void AddKey(std::basic_string_view<Char> name);
    template <class Char>
    bool Equal(std::size_t position, std::basic_string_view<Char> name) const;
    template <class Char>
    Slot& Find(std::basic_string_view<Char> name, std::uint64_t hash);
    template <class Char>
    void AssignUnindexed(std::basic_string_view<Char> name, std::uint32_t processId);

    std::uint64_t Hash(std::string_view asciiName) const;
    std::uint64_t Hash(std::wstring_view name);
    void Occupy(Slot& slot, std::uint64_t hash, std::size_t position);
    void Resize(std::size_t entries);

    ServiceList& m_services;
    // Service lists from a saved report are large and looked up in no order, so the
    // look-up touches compact data of its own: the names (ASCII ones as bytes, one
    // after the other), 8-byte slots, and the ids to write, one per list position.
    std::vector<Key> m_keys;
    std::string m_arena;
    std::vector<std::uint32_t> m_ids;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_used = 0;
    std::string m_scratch;
};
