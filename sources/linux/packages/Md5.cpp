// SPDX-License-Identifier: GPL-2.0-or-later
#include "sources/linux/packages/Md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sys {

namespace {

// Builds a 32-bit word from four bytes, with the first byte lowest, whatever the host's byte
// order: bytes 0d 0c 0b 0a give 0x0a0b0c0d.
std::uint32_t LittleEndianWord(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// One step of a round, with the round's function of b, c and d already taken.
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t function, std::uint32_t word, std::uint32_t sine,
                 int shift)
{
    // Adds the round function, the message word and the step constant to a, rotates left by shift
    // and adds b. The caller rotates which of a to d plays each role.
    a = b + std::rotl(a + function + word + sine, shift);
}

}  // namespace

// MD5's four starting chaining words. Nothing resets them, so each CMd5 digests exactly one
// message.
CMd5::CMd5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// The 64 steps written out, as RFC 1321 lists them: a loop choosing the function and
// the word at each step runs at two thirds of the speed, and dpkg's machines hold
// programs of tens of megabytes.
void CMd5::Block(const unsigned char* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = LittleEndianWord(block + 4 * i);
    }
    std::uint32_t a = m_state[0];
    std::uint32_t b = m_state[1];
    std::uint32_t c = m_state[2];
    std::uint32_t d = m_state[3];
// F takes c's bit where b is 1 and d's where b is 0, and G takes b's where d is 1 and c's where d
// is 0. The xor forms give the same bits as the and-or forms with one operation fewer.
#define KESTROVE_MD5_F(b, c, d) (d ^ (b & (c ^ d)))
#define KESTROVE_MD5_G(b, c, d) (c ^ (d & (b ^ c)))
#define KESTROVE_MD5_H(b, c, d) (b ^ c ^ d)
#define KESTROVE_MD5_I(b, c, d) (c ^ (b | ~d))
#define KESTROVE_MD5_STEP(f, a, b, c, d, k, s, t) Step(a, b, KESTROVE_MD5_##f(b, c, d), x[k], t, s)
    KESTROVE_MD5_STEP(F, a, b, c, d, 0, 7, 0xd76aa478);
    KESTROVE_MD5_STEP(F, d, a, b, c, 1, 12, 0xe8c7b756);
    KESTROVE_MD5_STEP(F, c, d, a, b, 2, 17, 0x242070db);
    KESTROVE_MD5_STEP(F, b, c, d, a, 3, 22, 0xc1bdceee);
    KESTROVE_MD5_STEP(F, a, b, c, d, 4, 7, 0xf57c0faf);
    KESTROVE_MD5_STEP(F, d, a, b, c, 5, 12, 0x4787c62a);
    KESTROVE_MD5_STEP(F, c, d, a, b, 6, 17, 0xa8304613);
    KESTROVE_MD5_STEP(F, b, c, d, a, 7, 22, 0xfd469501);
    KESTROVE_MD5_STEP(F, a, b, c, d, 8, 7, 0x698098d8);
    KESTROVE_MD5_STEP(F, d, a, b, c, 9, 12, 0x8b44f7af);
    KESTROVE_MD5_STEP(F, c, d, a, b, 10, 17, 0xffff5bb1);
    KESTROVE_MD5_STEP(F, b, c, d, a, 11, 22, 0x895cd7be);
    KESTROVE_MD5_STEP(F, a, b, c, d, 12, 7, 0x6b901122);
    KESTROVE_MD5_STEP(F, d, a, b, c, 13, 12, 0xfd987193);
    KESTROVE_MD5_STEP(F, c, d, a, b, 14, 17, 0xa679438e);
    KESTROVE_MD5_STEP(F, b, c, d, a, 15, 22, 0x49b40821);

    // From round two on, the words are taken out of order, modulo 16: round two steps by five from
    // 1, round three by three from 5, round four by seven from 0.
    KESTROVE_MD5_STEP(G, a, b, c, d, 1, 5, 0xf61e2562);
    KESTROVE_MD5_STEP(G, d, a, b, c, 6, 9, 0xc040b340);
    KESTROVE_MD5_STEP(G, c, d, a, b, 11, 14, 0x265e5a51);
    KESTROVE_MD5_STEP(G, b, c, d, a, 0, 20, 0xe9b6c7aa);
    KESTROVE_MD5_STEP(G, a, b, c, d, 5, 5, 0xd62f105d);
    KESTROVE_MD5_STEP(G, d, a, b, c, 10, 9, 0x02441453);
    KESTROVE_MD5_STEP(G, c, d, a, b, 15, 14, 0xd8a1e681);
    KESTROVE_MD5_STEP(G, b, c, d, a, 4, 20, 0xe7d3fbc8);
    KESTROVE_MD5_STEP(G, a, b, c, d, 9, 5, 0x21e1cde6);
    KESTROVE_MD5_STEP(G, d, a, b, c, 14, 9, 0xc33707d6);
    KESTROVE_MD5_STEP(G, c, d, a, b, 3, 14, 0xf4d50d87);
    KESTROVE_MD5_STEP(G, b, c, d, a, 8, 20, 0x455a14ed);
    KESTROVE_MD5_STEP(G, a, b, c, d, 13, 5, 0xa9e3e905);
    KESTROVE_MD5_STEP(G, d, a, b, c, 2, 9, 0xfcefa3f8);
    KESTROVE_MD5_STEP(G, c, d, a, b, 7, 14, 0x676f02d9);
    KESTROVE_MD5_STEP(G, b, c, d, a, 12, 20, 0x8d2a4c8a);

    KESTROVE_MD5_STEP(H, a, b, c, d, 5, 4, 0xfffa3942);
    KESTROVE_MD5_STEP(H, d, a, b, c, 8, 11, 0x8771f681);
    KESTROVE_MD5_STEP(H, c, d, a, b, 11, 16, 0x6d9d6122);
    KESTROVE_MD5_STEP(H, b, c, d, a, 14, 23, 0xfde5380c);
    KESTROVE_MD5_STEP(H, a, b, c, d, 1, 4, 0xa4beea44);
    KESTROVE_MD5_STEP(H, d, a, b, c, 4, 11, 0x4bdecfa9);
    KESTROVE_MD5_STEP(H, c, d, a, b, 7, 16, 0xf6bb4b60);
    KESTROVE_MD5_STEP(H, b, c, d, a, 10, 23, 0xbebfbc70);
    KESTROVE_MD5_STEP(H, a, b, c, d, 13, 4, 0x289b7ec6);
    KESTROVE_MD5_STEP(H, d, a, b, c, 0, 11, 0xeaa127fa);
    KESTROVE_MD5_STEP(H, c, d, a, b, 3, 16, 0xd4ef3085);
    KESTROVE_MD5_STEP(H, b, c, d, a, 6, 23, 0x04881d05);
    KESTROVE_MD5_STEP(H, a, b, c, d, 9, 4, 0xd9d4d039);
    KESTROVE_MD5_STEP(H, d, a, b, c, 12, 11, 0xe6db99e5);
    KESTROVE_MD5_STEP(H, c, d, a, b, 15, 16, 0x1fa27cf8);
    KESTROVE_MD5_STEP(H, b, c, d, a, 2, 23, 0xc4ac5665);

    KESTROVE_MD5_STEP(I, a, b, c, d, 0, 6, 0xf4292244);
    KESTROVE_MD5_STEP(I, d, a, b, c, 7, 10, 0x432aff97);
    KESTROVE_MD5_STEP(I, c, d, a, b, 14, 15, 0xab9423a7);
    KESTROVE_MD5_STEP(I, b, c, d, a, 5, 21, 0xfc93a039);
    KESTROVE_MD5_STEP(I, a, b, c, d, 12, 6, 0x655b59c3);
    KESTROVE_MD5_STEP(I, d, a, b, c, 3, 10, 0x8f0ccc92);
    KESTROVE_MD5_STEP(I, c, d, a, b, 10, 15, 0xffeff47d);
    KESTROVE_MD5_STEP(I, b, c, d, a, 1, 21, 0x85845dd1);
    KESTROVE_MD5_STEP(I, a, b, c, d, 8, 6, 0x6fa87e4f);
    KESTROVE_MD5_STEP(I, d, a, b, c, 15, 10, 0xfe2ce6e0);
    KESTROVE_MD5_STEP(I, c, d, a, b, 6, 15, 0xa3014314);
    KESTROVE_MD5_STEP(I, b, c, d, a, 13, 21, 0x4e0811a1);
    KESTROVE_MD5_STEP(I, a, b, c, d, 4, 6, 0xf7537e82);
    KESTROVE_MD5_STEP(I, d, a, b, c, 11, 10, 0xbd3af235);
    KESTROVE_MD5_STEP(I, c, d, a, b, 2, 15, 0x2ad7d2bb);
    KESTROVE_MD5_STEP(I, b, c, d, a, 9, 21, 0xeb86d391);
#undef KESTROVE_MD5_STEP
#undef KESTROVE_MD5_I
#undef KESTROVE_MD5_H
#undef KESTROVE_MD5_G
#undef KESTROVE_MD5_F
    // Adding the block's result to the state it started from chains each block to the ones before
    // it. The sums wrap modulo 2^32.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

// First fills any partial block left by the last call, then hashes whole blocks straight from the
// caller's memory, then keeps the rest. With 10 bytes pending and 100 given, 54 complete the block
// and 46 stay pending.
void CMd5::Update(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_length += size;
    if (m_pendingSize > 0) {
        const std::size_t taken = std::min(size, sizeof m_pending - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, bytes, taken);
        m_pendingSize += taken;
        bytes += taken;
        size -= taken;
        if (m_pendingSize < sizeof m_pending) {
            return;
        }
        Block(m_pending);
        m_pendingSize = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64) {
        Block(bytes);
    }
    // At most 63 bytes are left here; they wait for the next call or for the padding.
    std::memcpy(m_pending, bytes, size);
    m_pendingSize = size;
}

std::string CMd5::HexDigest()
{
    // Taken before padding, because each Update below adds to m_length. The product wraps modulo
    // 2^64.
    const std::uint64_t bits = m_length * 8;
    const unsigned char one = 0x80;
    // The padding goes through Update, so this call closes the digest. Call it once, after the
    // last data.
    Update(&one, 1);
    const unsigned char zeros[64] = {};
    // With 3 bytes of data, 4 are pending after the 0x80 byte, and (120 - 4) % 64 = 52 zeros bring
    // that to 56. With 57 pending, 63 zeros run into the next block and leave 56 there.
    Update(zeros, (64 + 56 - m_pendingSize) % 64);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    Update(length, sizeof length);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    // Each state word is written low byte first, so 0x0a0b0c0d gives 0d0c0b0a.
    for (const std::uint32_t word : m_state) {
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(word >> (8 * i));
            hex += kHex[byte >> 4];
            hex += kHex[byte & 15];
        }
    }
    return hex;
}

}  // namespace sys
