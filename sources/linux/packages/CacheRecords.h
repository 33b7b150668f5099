// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of the files kept in the cache directory: numbers in the machine's own
// order (each file is for this machine alone, and one from another fails its header),
// texts with their length before them, and a checksum of the whole at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace sys {

class CCacheWriter {
public:
    void Bytes(const void* data, std::size_t size) { m_bytes.append(static_cast<const char*>(data), size); }
    template <typename Integer>
    void Number(Integer value)
    {
        Bytes(&value, sizeof value);
    }
    void Text(std::string_view text)
    {
        Number(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    // Zeros up to the next multiple of eight bytes: the tables after it are used where
    // they lie in the bytes read from the file, which start at a page boundary.
    void Align() { m_bytes.resize((m_bytes.size() + 7) / 8 * 8, '\0'); }
    std::string& Result() { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads what a CCacheWriter wrote; every read fails, and keeps failing, past the end.
class CCacheReader {
public:
    explicit CCacheReader(std::string_view bytes) : m_bytes(bytes) {}
    bool Bytes(void* data, std::size_t size)
    {
        if (size > m_bytes.size()) {
            m_bytes = {};
            m_failed = true;
            return false;
        }
        std::memcpy(data, m_bytes.data(), size);
        m_bytes.remove_prefix(size);
        return true;
    }
    template <typename Integer>
    bool Number(Integer& value)
    {
        return Bytes(&value, sizeof value);
    }
    bool Text(std::string& text)
    {
        std::uint32_t size = 0;
        if (!Number(size) || size > m_bytes.size()) {
            m_failed = true;
            return false;
        }
        text.assign(m_bytes.data(), size);
        m_bytes.remove_prefix(size);
        return true;
    }
    // Skips to the next multiple of eight bytes from start, as Align wrote.
    bool Align(const char* start)
    {
        const auto at = static_cast<std::size_t>(m_bytes.data() - start);
        const std::size_t padding = (8 - at % 8) % 8;
        char skipped[8];
        return Bytes(skipped, padding);
    }
    // The next count items of T where they lie (the bytes must be aligned for T).
    template <typename T>
    std::span<const T> View(std::uint64_t count)
    {
        if (!Holds(count, sizeof(T))) {
            m_bytes = {};
            m_failed = true;
            return {};
        }
        const std::span<const T> items(reinterpret_cast<const T*>(m_bytes.data()), static_cast<std::size_t>(count));
        m_bytes.remove_prefix(static_cast<std::size_t>(count) * sizeof(T));
        return items;
    }
    // Whether count items of at least itemSize bytes each can still be there.
    bool Holds(std::uint64_t count, std::size_t itemSize) const { return count <= m_bytes.size() / itemSize; }
    bool Failed() const { return m_failed; }
    std::size_t Left() const { return m_bytes.size(); }

private:
    std::string_view m_bytes;
    bool m_failed = false;
};

// A checksum of bytes, 32 at a time in four independent lanes (the file is some two
// megabytes, read at every run): it catches a file damaged on disk or cut short, not
// one forged (a forger would have to be the user, who owns the file).
inline std::uint64_t CacheChecksum(std::string_view bytes)
{
    constexpr std::uint64_t kPrime = 0x100000001B3u;
    std::uint64_t lanes[4] = {0x9E3779B97F4A7C15u ^ bytes.size(), 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                              0x27D4EB2F165667C5u};
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at + lane * 8, 8);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    std::uint64_t sum = lanes[0];
    for (std::size_t lane = 1; lane < 4; ++lane) {
        sum = (sum ^ lanes[lane]) * kPrime;
        sum ^= sum >> 29;
    }
    for (; at < bytes.size(); ++at) {
        sum = (sum ^ static_cast<unsigned char>(bytes[at])) * kPrime;
    }
    return sum;
}

}  // namespace sys
