// SPDX-License-Identifier: MIT
// MD5 block transform, buffering, padding and hex output.
#include "digest/md5.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
#define MORVELT_INLINE inline __attribute__((always_inline))
#else
#define MORVELT_INLINE inline
#endif

namespace morvelt {
namespace {

// Little-endian loads and stores written byte by byte so the result does not
// depend on the host; compilers turn them into a single move on LE hosts.
MORVELT_INLINE std::uint32_t loadLE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}

MORVELT_INLINE void storeLE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// One step per round function: a = b + ((a + f(b,c,d) + x + t) <<< s).
// a + x + t does not depend on the previous step, so it is added first and
// only f, the rotation and b sit on the critical path. G adds its two
// disjoint terms separately instead of or-ing them, for the same reason.
MORVELT_INLINE void stepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, std::uint32_t t, int s)
{
    a += x + t;
    a += ((c ^ d) & b) ^ d;
    a = std::rotl(a, s) + b;
}

MORVELT_INLINE void stepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, std::uint32_t t, int s)
{
    a += x + t;
    a += ~d & c;
    a += d & b;
    a = std::rotl(a, s) + b;
}

MORVELT_INLINE void stepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, std::uint32_t t, int s)
{
    a += x + t;
    a += b ^ c ^ d;
    a = std::rotl(a, s) + b;
}

MORVELT_INLINE void stepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                          std::uint32_t x, std::uint32_t t, int s)
{
    a += x + t;
    a += c ^ (b | ~d);
    a = std::rotl(a, s) + b;
}

// Runs the compression function over `blocks` consecutive 64-byte blocks,
// reading them in place and keeping the chaining values in registers.
void transform(std::uint32_t state[4], const std::uint8_t* p, std::size_t blocks)
{
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks != 0; --blocks, p += 64) {
        const std::uint32_t x0 = loadLE32(p + 0), x1 = loadLE32(p + 4), x2 = loadLE32(p + 8),
                            x3 = loadLE32(p + 12), x4 = loadLE32(p + 16), x5 = loadLE32(p + 20),
                            x6 = loadLE32(p + 24), x7 = loadLE32(p + 28), x8 = loadLE32(p + 32),
                            x9 = loadLE32(p + 36), x10 = loadLE32(p + 40), x11 = loadLE32(p + 44),
                            x12 = loadLE32(p + 48), x13 = loadLE32(p + 52), x14 = loadLE32(p + 56),
                            x15 = loadLE32(p + 60);
        const std::uint32_t aa = a, bb = b, cc = c, dd = d;

        // Round 1: F, words in order, shifts 7 12 17 22.
        stepF(a, b, c, d, x0, 0xd76aa478, 7);
        stepF(d, a, b, c, x1, 0xe8c7b756, 12);
        stepF(c, d, a, b, x2, 0x242070db, 17);
        stepF(b, c, d, a, x3, 0xc1bdceee, 22);
        stepF(a, b, c, d, x4, 0xf57c0faf, 7);
        stepF(d, a, b, c, x5, 0x4787c62a, 12);
        stepF(c, d, a, b, x6, 0xa8304613, 17);
        stepF(b, c, d, a, x7, 0xfd469501, 22);
        stepF(a, b, c, d, x8, 0x698098d8, 7);
        stepF(d, a, b, c, x9, 0x8b44f7af, 12);
        stepF(c, d, a, b, x10, 0xffff5bb1, 17);
        stepF(b, c, d, a, x11, 0x895cd7be, 22);
        stepF(a, b, c, d, x12, 0x6b901122, 7);
        stepF(d, a, b, c, x13, 0xfd987193, 12);
        stepF(c, d, a, b, x14, 0xa679438e, 17);
        stepF(b, c, d, a, x15, 0x49b40821, 22);

        // Round 2: G, words 1 + 5i mod 16, shifts 5 9 14 20.
        stepG(a, b, c, d, x1, 0xf61e2562, 5);
        stepG(d, a, b, c, x6, 0xc040b340, 9);
        stepG(c, d, a, b, x11, 0x265e5a51, 14);
        stepG(b, c, d, a, x0, 0xe9b6c7aa, 20);
        stepG(a, b, c, d, x5, 0xd62f105d, 5);
        stepG(d, a, b, c, x10, 0x02441453, 9);
        stepG(c, d, a, b, x15, 0xd8a1e681, 14);
        stepG(b, c, d, a, x4, 0xe7d3fbc8, 20);
        stepG(a, b, c, d, x9, 0x21e1cde6, 5);
        stepG(d, a, b, c, x14, 0xc33707d6, 9);
        stepG(c, d, a, b, x3, 0xf4d50d87, 14);
        stepG(b, c, d, a, x8, 0x455a14ed, 20);
        stepG(a, b, c, d, x13, 0xa9e3e905, 5);
        stepG(d, a, b, c, x2, 0xfcefa3f8, 9);
        stepG(c, d, a, b, x7, 0x676f02d9, 14);
        stepG(b, c, d, a, x12, 0x8d2a4c8a, 20);

        // Round 3: H, words 5 + 3i mod 16, shifts 4 11 16 23.
        stepH(a, b, c, d, x5, 0xfffa3942, 4);
        stepH(d, a, b, c, x8, 0x8771f681, 11);
        stepH(c, d, a, b, x11, 0x6d9d6122, 16);
        stepH(b, c, d, a, x14, 0xfde5380c, 23);
        stepH(a, b, c, d, x1, 0xa4beea44, 4);
        stepH(d, a, b, c, x4, 0x4bdecfa9, 11);
        stepH(c, d, a, b, x7, 0xf6bb4b60, 16);
        stepH(b, c, d, a, x10, 0xbebfbc70, 23);
        stepH(a, b, c, d, x13, 0x289b7ec6, 4);
        stepH(d, a, b, c, x0, 0xeaa127fa, 11);
        stepH(c, d, a, b, x3, 0xd4ef3085, 16);
        stepH(b, c, d, a, x6, 0x04881d05, 23);
        stepH(a, b, c, d, x9, 0xd9d4d039, 4);
        stepH(d, a, b, c, x12, 0xe6db99e5, 11);
        stepH(c, d, a, b, x15, 0x1fa27cf8, 16);
        stepH(b, c, d, a, x2, 0xc4ac5665, 23);

        // Round 4: I, words 7i mod 16, shifts 6 10 15 21.
        stepI(a, b, c, d, x0, 0xf4292244, 6);
        stepI(d, a, b, c, x7, 0x432aff97, 10);
        stepI(c, d, a, b, x14, 0xab9423a7, 15);
        stepI(b, c, d, a, x5, 0xfc93a039, 21);
        stepI(a, b, c, d, x12, 0x655b59c3, 6);
        stepI(d, a, b, c, x3, 0x8f0ccc92, 10);
        stepI(c, d, a, b, x10, 0xffeff47d, 15);
        stepI(b, c, d, a, x1, 0x85845dd1, 21);
        stepI(a, b, c, d, x8, 0x6fa87e4f, 6);
        stepI(d, a, b, c, x15, 0xfe2ce6e0, 10);
        stepI(c, d, a, b, x6, 0xa3014314, 15);
        stepI(b, c, d, a, x13, 0x4e0811a1, 21);
        stepI(a, b, c, d, x4, 0xf7537e82, 6);
        stepI(d, a, b, c, x11, 0xbd3af235, 10);
        stepI(c, d, a, b, x2, 0x2ad7d2bb, 15);
        stepI(b, c, d, a, x9, 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

// Zeroes the context through volatile stores so the wipe survives even when
// the context is never read again.
void wipe(DigestContext& ctx)
{
    volatile std::uint32_t* words = ctx.state;
    for (int i = 0; i < 4; ++i)
        words[i] = 0;
    words = ctx.count;
    for (int i = 0; i < 2; ++i)
        words[i] = 0;
    volatile std::uint8_t* bytes = ctx.buffer;
    for (int i = 0; i < 64; ++i)
        bytes[i] = 0;
}

} // namespace

void DigestInit(DigestContext& ctx)
{
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.count[0] = 0;
    ctx.count[1] = 0;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void DigestUpdate(DigestContext& ctx, const std::uint8_t* bytes, std::uint32_t length)
{
    const std::uint32_t offset = (ctx.count[0] >> 3) & 63;

    // Bit count mod 2^64: the low word takes length * 8, a wrap carries into
    // the high word, and the three bits shifted out go there as well.
    const std::uint32_t bits = length << 3;
    ctx.count[0] += bits;
    if (ctx.count[0] < bits)
        ++ctx.count[1];
    ctx.count[1] += length >> 29;

    const std::uint32_t room = 64 - offset;
    if (length < room) {
        if (length != 0)
            std::memcpy(ctx.buffer + offset, bytes, length);
        return;
    }

    std::uint32_t used = 0;
    if (offset != 0) {
        std::memcpy(ctx.buffer + offset, bytes, room);
        transform(ctx.state, ctx.buffer, 1);
        used = room;
    }
    const std::uint32_t blocks = (length - used) / 64;
    if (blocks != 0) {
        transform(ctx.state, bytes + used, blocks);
        used += blocks * 64;
    }
    if (used != length)
        std::memcpy(ctx.buffer, bytes + used, length - used);
}

void DigestUpdate(DigestContext& ctx, std::string_view bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    // Pieces are whole blocks so only the last one goes through the buffer.
    constexpr std::size_t piece = std::size_t(1) << 31;
    while (left > piece) {
        DigestUpdate(ctx, p, std::uint32_t(piece));
        p += piece;
        left -= piece;
    }
    DigestUpdate(ctx, p, std::uint32_t(left));
}

Digest DigestFinal(DigestContext& ctx)
{
    std::uint8_t lengthBytes[8];
    storeLE32(lengthBytes, ctx.count[0]);
    storeLE32(lengthBytes + 4, ctx.count[1]);

    // 0x80 then zeros so that offset + padding = 56 mod 64, then the count.
    static constexpr std::uint8_t padding[64] = {0x80};
    const std::uint32_t offset = (ctx.count[0] >> 3) & 63;
    const std::uint32_t padLength = offset < 56 ? 56 - offset : 120 - offset;
    DigestUpdate(ctx, padding, padLength);
    DigestUpdate(ctx, lengthBytes, 8);

    Digest digest;
    for (int i = 0; i < 4; ++i)
        storeLE32(digest.data() + 4 * i, ctx.state[i]);
    wipe(ctx);
    return digest;
}

Digest DigestOfText(std::string_view text)
{
    DigestContext ctx;
    DigestInit(ctx);
    DigestUpdate(ctx, text);
    return DigestFinal(ctx);
}

std::string DigestToHex(const Digest& digest)
{
    // Two digits per byte value, so each byte costs one table load.
    static constexpr auto hexPairs = [] {
        constexpr char digits[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (int v = 0; v < 256; ++v) {
            pairs[2 * v] = digits[v >> 4];
            pairs[2 * v + 1] = digits[v & 15];
        }
        return pairs;
    }();

    std::string hex(32, '\0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        std::memcpy(&hex[2 * i], &hexPairs[2 * std::size_t(digest[i])], 2);
    }
    return hex;
}

} // namespace morvelt
