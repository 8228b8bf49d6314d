#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wavebay::inspect
{

/**
    SHA-256 over a stream of bytes fed in pieces of any size, so that a
    recording can be hashed block by block without holding it in memory.
*/
class Sha256
{
public:
    Sha256() noexcept;

    /** Adds bytes to the message. */
    void update (const void* data, std::size_t numBytes) noexcept;

    /** Ends the message and returns its digest; the object then starts a new one. */
    std::array<std::uint8_t, 32> finish() noexcept;

    /** Ends the message and returns its digest as 64 lowercase hex digits. */
    std::string finishHex();

private:
    void reset() noexcept;
    void processBlock (const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 8> state {};
    std::array<std::uint8_t, 64> pending {};
    std::size_t numPending = 0;
    std::uint64_t totalBytes = 0;
};

} // namespace wavebay::inspect
