// SPDX-License-Identifier: MIT
// MD5 message digest (RFC 1321) over a caller-owned context, without allocation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvelt {

struct DigestContext {
    std::uint32_t state[4];  // A, B, C, D
    std::uint32_t count[2];  // bit count mod 2^64, low word first
    std::uint8_t buffer[64]; // pending bytes of the current block
};

using Digest = std::array<std::uint8_t, 16>;

// Starts a new digest: initial state, zero count, zero buffer.
void DigestInit(DigestContext& ctx);

// Feeds `length` bytes into the digest.
void DigestUpdate(DigestContext& ctx, const std::uint8_t* bytes, std::uint32_t length);

// Feeds all bytes of `bytes`; lengths beyond 32 bits are fed in pieces.
void DigestUpdate(DigestContext& ctx, std::string_view bytes);

// Pads, returns the digest and wipes the whole context.
Digest DigestFinal(DigestContext& ctx);

// Digest of all bytes of `text`, embedded zero bytes included.
Digest DigestOfText(std::string_view text);

// 32 lowercase hex digits, high nibble first.
std::string DigestToHex(const Digest& digest);

} // namespace morvelt
