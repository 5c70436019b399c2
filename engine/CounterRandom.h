#pragma once
// Counter-based random values for the world variant: each value is a pure
// function of a key and a counter, never of how many values were drawn
// before it, so a point gets the same value whatever the grid it lies on
// and whatever order the grid is filled in.
//
// The mixing function is the finaliser of SplitMix64 (Steele, Lea and
// Flood, "Fast splittable pseudorandom number generators", OOPSLA 2014),
// the same that seeds java.util.SplittableRandom: an add of the golden-ratio
// increment, then two xor-shift-multiply rounds. A key folds the seed and
// the fractal field together; a counter packs the diamond, the subdivision
// level and the point's coordinates in that level's lattice.
// Example: seed 1, field 0, diamond 0, level 0, lattice (1, 1) is the
// centre of diamond 0 on every grid, and always draws the same value.
#include <cstdint>

namespace counter_random {

inline constexpr std::uint64_t GoldenGamma = 0x9E3779B97F4A7C15ull;

inline constexpr std::uint64_t mix(std::uint64_t z)
{
    z += GoldenGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The stream of one seed and one field (0 roughness, 1 elevation,
// 2 temperature offset).
inline constexpr std::uint64_t streamKey(std::uint32_t seed, int field)
{
    return mix(mix(seed) ^ (static_cast<std::uint64_t>(field + 1) * GoldenGamma));
}

// A point made at subdivision level (0 for the whole diamond) of a diamond,
// at lattice coordinates (i, j) of that level: its coordinates divided by
// the level's half step, 0..2^(level+1). Vertices use diamond 10 + vertex
// number, level 63 and i = the draw's number 0..2.
inline constexpr std::uint64_t pointCounter(int diamond, int level, std::uint32_t i, std::uint32_t j)
{
    return (static_cast<std::uint64_t>(diamond & 0x1F) << 59) | (static_cast<std::uint64_t>(level & 0x3F) << 53)
        | (static_cast<std::uint64_t>(i & 0x3FFFFFu) << 26) | static_cast<std::uint64_t>(j & 0x3FFFFFFu);
}

inline constexpr std::uint64_t valueOf(std::uint64_t key, std::uint64_t counter)
{
    return mix(key ^ mix(counter));
}

// The top 24 bits as a single-precision value in [0, 1): exact, so that the
// same bits give the same float on every machine.
inline constexpr float unitOf(std::uint64_t bits)
{
    return static_cast<float>(bits >> 40) * (1.0f / 16777216.0f);
}

// -1..1, as the random source's signed draw 2u - 1.
inline constexpr float signedOf(std::uint64_t bits)
{
    return 2.0f * unitOf(bits) - 1.0f;
}

} // namespace counter_random
