// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/PathHash.h"

#include <bit>
#include <cstring>

namespace sys {

namespace {

constexpr std::uint64_t kSeed = 0x243F6A8885A308D3;
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;
constexpr std::uint64_t kLineFeeds = kOnes * '\n';

// Eight bytes at a time, in the machine's order; the same order on both paths.
std::uint64_t MixWord(std::uint64_t hash, std::uint64_t word)
{
    hash = (hash ^ word) * 0x9E3779B97F4A7C15;
    return hash ^ (hash >> 29);
}

// The last, partial word (zero bytes past the end) and the length, then a full mix
// (MurmurHash3's finaliser) so that every input bit reaches the top bits.
std::uint64_t Finish(std::uint64_t hash, std::uint64_t tail, std::size_t length)
{
    hash = MixWord(hash, tail) ^ length;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCD;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53;
    return hash ^ (hash >> 33);
}

std::uint64_t LoadPartial(const char* bytes, std::size_t count)
{
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    return word;
}

}  // namespace

std::uint64_t PathHash(std::string_view path)
{
    std::uint64_t hash = kSeed;
    std::size_t at = 0;
    for (; path.size() - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, path.data() + at, 8);
        hash = MixWord(hash, word);
    }
    return Finish(hash, LoadPartial(path.data() + at, path.size() - at), path.size());
}

std::size_t HashLine(const char* begin, const char* end, std::uint64_t& hash)
{
    std::uint64_t state = kSeed;
    const char* at = begin;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            // A byte equal to the line feed becomes zero; the lowest zero byte is found
            // exactly (higher ones may be false alarms, and are not looked at).
            const std::uint64_t folded = word ^ kLineFeeds;
            const std::uint64_t zeros = (folded - kOnes) & ~folded & kHighs;
            if (zeros != 0) {
                const auto count = static_cast<std::size_t>(std::countr_zero(zeros) / 8);
                const std::uint64_t tail = count == 0 ? 0 : word & (~std::uint64_t{0} >> (64 - 8 * count));
                const std::size_t length = static_cast<std::size_t>(at - begin) + count;
                hash = Finish(state, tail, length);
                return length;
            }
            state = MixWord(state, word);
            at += 8;
        }
    }
    // The last bytes (or, on other machines, all of them) one by one.
    const char* stop = at;
    while (stop < end && *stop != '\n') {
        ++stop;
    }
    const std::size_t length = static_cast<std::size_t>(stop - begin);
    // Whole words that the loop above did not take.
    for (; stop - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        state = MixWord(state, word);
    }
    hash = Finish(state, LoadPartial(at, static_cast<std::size_t>(stop - at)), length);
    return length;
}

}  // namespace sys
