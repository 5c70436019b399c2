#pragma once
// Sort key of a float: unsigned order equals numeric order, both zeros the
// same key. Used by the radix sorts of elevations.
#include <cstdint>
#include <cstring>

inline std::uint32_t ascendingKey(float value)
{
    if (value == 0.0f)
        value = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}
