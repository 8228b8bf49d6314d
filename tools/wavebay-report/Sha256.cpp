/*
 * Computes SHA-256 incrementally. update gathers bytes into 64-byte blocks in pending and
 * compresses each full block into the eight-word state with processBlock, while totalBytes counts
 * the message length. finish appends the padding and the bit length through update itself, reads
 * the digest from state big-endian, and calls reset so the same object can hash the next message.
 * finishHex formats that digest.
 */
#include "Sha256.h"

#include <algorithm>
#include <cstring>

namespace wavebay::inspect
{

namespace
{
    // The 64 round constants SHA-256 specifies; round i adds roundConstants[i].
    constexpr std::uint32_t roundConstants[64] {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
    };

    constexpr std::uint32_t rotateRight (std::uint32_t x, int n) noexcept
    {
        // Every shift used in this file is between 2 and 25, so neither shift here reaches 32.
        return (x >> n) | (x << (32 - n));
    }
}

Sha256::Sha256() noexcept
{
    reset();
}

void Sha256::reset() noexcept
{
    // These are SHA-256's initial hash words; every message starts from them, including after
    // finish.
    state = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    numPending = 0;
    totalBytes = 0;
}

void Sha256::processBlock (const std::uint8_t* block) noexcept
{
    std::uint32_t w[64];

    // Message words are read big-endian.
    for (int i = 0; i < 16; ++i)
        w[i] = ((std::uint32_t) block[i * 4] << 24) | ((std::uint32_t) block[i * 4 + 1] << 16)
             | ((std::uint32_t) block[i * 4 + 2] << 8) | (std::uint32_t) block[i * 4 + 3];

    for (int i = 16; i < 64; ++i)
    {
        const auto s0 = rotateRight (w[i - 15], 7) ^ rotateRight (w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = rotateRight (w[i - 2], 17) ^ rotateRight (w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    auto a = state[0], b = state[1], c = state[2], d = state[3];
    auto e = state[4], f = state[5], g = state[6], h = state[7];

    for (int i = 0; i < 64; ++i)
    {
        const auto s1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
        const auto choice = (e & f) ^ (~e & g);
        const auto t1 = h + s1 + choice + roundConstants[i] + w[i];
        const auto s0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto t2 = s0 + majority;

        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }

    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
    state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

void Sha256::update (const void* data, std::size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    totalBytes += numBytes;

    // A partly filled block is topped up first so that bytes stay in order.
    if (numPending > 0)
    {
        const auto toCopy = std::min (numBytes, pending.size() - numPending);
        std::memcpy (pending.data() + numPending, bytes, toCopy);
        numPending += toCopy;
        bytes += toCopy;
        numBytes -= toCopy;

        // The block is still short, so nothing is compressed yet.
        if (numPending < pending.size())
            return;

        processBlock (pending.data());
        numPending = 0;
    }

    // Whole blocks are compressed straight from the caller's memory without copying.
    while (numBytes >= 64)
    {
        processBlock (bytes);
        bytes += 64;
        numBytes -= 64;
    }

    if (numBytes > 0)
    {
        std::memcpy (pending.data(), bytes, numBytes);
        numPending = numBytes;
    }
}

std::array<std::uint8_t, 32> Sha256::finish() noexcept
{
    // The length is taken before padding, because the update calls below add the padding bytes to
    // totalBytes.
    const auto messageBits = totalBytes * 8;

    const std::uint8_t marker = 0x80;
    update (&marker, 1);

    const std::uint8_t zero = 0;

    // Zeros are added until 8 bytes remain for the length. For a 56-byte message, the marker makes
    // 57 pending bytes, the zeros fill and compress that block, and padding continues to 56 in a
    // second block.
    while (numPending != 56)
        update (&zero, 1);

    std::uint8_t length[8];

    for (int i = 0; i < 8; ++i)
        length[i] = (std::uint8_t) (messageBits >> (56 - 8 * i));

    // This update completes a block exactly, so numPending returns to 0 and state holds the final
    // hash.
    update (length, 8);

    std::array<std::uint8_t, 32> digest {};

    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[i * 4 + j] = (std::uint8_t) (state[i] >> (24 - 8 * j));

    // Resetting lets the object start a new message right away.
    reset();
    return digest;
}

std::string Sha256::finishHex()
{
    static const char* const digits = "0123456789abcdef";
    std::string hex;

    // Each byte gives two digits, high nibble first, so 32 bytes yield 64 characters.
    for (const auto byte : finish())
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }

    return hex;
}

} // namespace wavebay::inspect
