// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/emulation/EmulationServiceIndex.h"

#include <functional>
#include <limits>
#include <type_traits>

namespace {

// Process ids come from a non-negative 32-bit counter, so this one is free.
constexpr std::uint32_t kUnassigned = std::numeric_limits<std::uint32_t>::max();

// Slot positions are 32-bit; entries beyond that are searched one by one.
constexpr std::size_t kMaxIndexed = std::numeric_limits<std::uint32_t>::max() - 1;

// Code units as unsigned values, so that bytes and wide text compare alike.
std::uint32_t CodeUnit(char c)
{
    return static_cast<unsigned char>(c);
}

std::uint32_t CodeUnit(wchar_t c)
{
    // With a 16-bit wchar_t, the unit 0xFFFF stays 65535 and cannot collide with a sign-extended
    // byte.
    return static_cast<std::make_unsigned_t<wchar_t>>(c);
}

template <class A, class B>
bool SameCodeUnits(std::basic_string_view<A> a, std::basic_string_view<B> b)
{
    // A difference in length ends the comparison at once, whether an arena key is compared with
    // wide text or two wide names are compared.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (CodeUnit(a[i]) != CodeUnit(b[i])) {
            return false;
        }
    }
    return true;
}

template <class Char>
bool AllAscii(std::basic_string_view<Char> name)
{
    for (const Char c : name) {
        if (CodeUnit(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

CEmulationServiceIndex::CEmulationServiceIndex(ServiceList& services) : m_services(services)
{
    // Every position gets a key and an id, duplicates and unindexed ones included, so that m_keys,
    // m_ids and the list stay one per position.
    m_keys.reserve(services.size());
    m_ids.assign(services.size(), kUnassigned);
    for (const ServiceEntry& entry : services) {
        AddKey(std::wstring_view(entry.name));
    }
    // The table is sized once for all entries, so the loop below seldom triggers a resize from
    // Occupy.
    Resize(services.size());
    for (std::size_t position = 0; position < services.size() && position < kMaxIndexed; ++position) {
        const std::wstring_view name = services[position].name;
        const std::uint64_t hash = Hash(name);
        Slot& slot = Find(name, hash);
        // An occupied slot means an earlier entry has this name, so the first one keeps it and
        // later duplicates are never found.
        if (slot.position == 0) {
            Occupy(slot, hash, position);
        }
    }
}

void CEmulationServiceIndex::AssignAscii(std::string_view name, std::uint32_t processId)
{
    AssignName(name, processId);
}

void CEmulationServiceIndex::Assign(std::wstring_view name, std::uint32_t processId)
{
    AssignName(name, processId);
}

void CEmulationServiceIndex::Finish()
{
    // Each written id is reset, so the next Finish writes only ids given after this one; appended
    // entries already got their id from push_back.
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] != kUnassigned) {
            m_services[i].processId = m_ids[i];
            m_ids[i] = kUnassigned;
        }
    }
}

template <class Char>
void CEmulationServiceIndex::AssignName(std::basic_string_view<Char> name, std::uint32_t processId)
{
    const std::uint64_t hash = Hash(name);
    Slot& slot = Find(name, hash);
    // A found entry's id is only held in m_ids until Finish.
    if (slot.position != 0) {
        m_ids[slot.position - 1] = processId;
        return;
    }
    // Slot positions are position + 1 in 32 bits, so once the list reaches kMaxIndexed a new name
    // gets no slot.
    if (m_services.size() >= kMaxIndexed) {
        AssignUnindexed(name, processId);
        return;
    }
    // Appending to the list does not touch m_slots, so the empty slot that Find returned is still
    // the right one for Occupy to fill.
    m_services.push_back(ServiceEntry{std::wstring(name.begin(), name.end()), processId});
    m_ids.push_back(kUnassigned);
    AddKey(name);
    Occupy(slot, hash, m_services.size() - 1);
}

template <class Char>
void CEmulationServiceIndex::AddKey(std::basic_string_view<Char> name)
{
    constexpr std::size_t kArenaReach = Key::kWide;
    // The check keeps offset + length below 0xFFFFFFFF, so a stored length can never equal the
    // kWide marker.
    if (!AllAscii(name) || m_arena.size() + name.size() >= kArenaReach) {
        m_keys.push_back(Key{});
        return;
    }
    m_keys.push_back(Key{static_cast<std::uint32_t>(m_arena.size()), static_cast<std::uint32_t>(name.size())});
    for (const Char c : name) {
        m_arena.push_back(static_cast<char>(CodeUnit(c)));
    }
}

template <class Char>
bool CEmulationServiceIndex::Equal(std::size_t position, std::basic_string_view<Char> name) const
{
    const Key& key = m_keys[position];
    // A kWide key sends the comparison to the entry's own wide name.
    if (key.length == Key::kWide) {
        return SameCodeUnits(std::wstring_view(m_services[position].name), name);
    }
    return SameCodeUnits(std::string_view(m_arena).substr(key.offset, key.length), name);
}

template <class Char>
CEmulationServiceIndex::Slot& CEmulationServiceIndex::Find(std::basic_string_view<Char> name, std::uint64_t hash)
{
    // The hash's high bits are checked before the names, so most slots that do not match are
    // skipped without reading a name.
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    // Probing starts at the hash's low bits and steps linearly with wraparound: with a mask of 15
    // and a hash ending in 0x23 it tries slot 3, then 4, and so on. The loop ends because Occupy
    // keeps the table at most 3/4 full, so an empty slot always exists.
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        Slot& slot = m_slots[i];
        if (slot.position == 0 || (slot.tag == tag && Equal(slot.position - 1, name))) {
            return slot;
        }
    }
}

template <class Char>
void CEmulationServiceIndex::AssignUnindexed(std::basic_string_view<Char> name, std::uint32_t processId)
{
    // Positions below kMaxIndexed were already searched through the table by Find, so only the
    // tail is scanned.
    for (std::size_t i = kMaxIndexed; i < m_services.size(); ++i) {
        if (SameCodeUnits(std::wstring_view(m_services[i].name), name)) {
            m_ids[i] = processId;
            return;
        }
    }
    m_services.push_back(ServiceEntry{std::wstring(name.begin(), name.end()), processId});
    m_ids.push_back(kUnassigned);
    // An empty key keeps m_keys one per position.
    m_keys.push_back(Key{});
}

std::uint64_t CEmulationServiceIndex::Hash(std::string_view asciiName) const
{
    return std::hash<std::string_view>{}(asciiName);
}

// An ASCII name hashes as its bytes, so that an ASCII line is looked up without being
// widened; other names can equal only wide text, and any hash of theirs will do.
std::uint64_t CEmulationServiceIndex::Hash(std::wstring_view name)
{
    if (!AllAscii(name)) {
        return std::hash<std::wstring_view>{}(name);
    }
    // m_scratch is reused between calls to avoid an allocation each time, which is why this
    // overload is not const.
    m_scratch.assign(name.size(), '\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
        m_scratch[i] = static_cast<char>(CodeUnit(name[i]));
    }
    return Hash(std::string_view(m_scratch));
}

void CEmulationServiceIndex::Occupy(Slot& slot, std::uint64_t hash, std::size_t position)
{
    // Position + 1 keeps 0 free as the empty-slot marker.
    slot = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(position + 1)};
    ++m_used;
    // With 16 slots, the 13th entry gives 52 > 48, and Resize(13) then picks 32 slots, since 13 *
    // 2 + 2 = 28.
    if (m_used * 4 > m_slots.size() * 3) {
        Resize(m_used);
    }
}

// At most half full after a resize, so that probes stay short. The hash's low bits
// pick the slot.
void CEmulationServiceIndex::Resize(std::size_t entries)
{
    std::size_t size = 16;
    while (size < entries * 2 + 2) {
        size *= 2;
    }
    // Slots hold only the hash's high bits, so each name is hashed again for its low bits in the
    // new mask; tag and position are kept unchanged.
    std::vector<Slot> old(size);
    old.swap(m_slots);
    m_mask = size - 1;
    for (const Slot& slot : old) {
        if (slot.position != 0) {
            std::size_t i = Hash(std::wstring_view(m_services[slot.position - 1].name)) & m_mask;
            while (m_slots[i].position != 0) {
                i = (i + 1) & m_mask;
            }
            m_slots[i] = slot;
        }
    }
}
