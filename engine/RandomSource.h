#pragma once
// The engine's random generator: a 32-bit linear congruential state. Every
// planet owns one (Planet::random), so planets made at once on several
// threads never share a draw. Every stage draws from its planet's source in
// a fixed program order, so a seed reproduces a planet only when that order
// is kept.
#include <cstdint>

class RandomSource {
public:
    void seedRandom(std::uint32_t seed) { state = seed; }
    // state = state * 214013 + 2531011 (mod 2^32); returns bits 16..30, 0..32767.
    int nextRandom()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
    // (nextRandom() mod 16385) / 16384 in single precision: 0..1, both ends included.
    float unitDraw() { return static_cast<float>(nextRandom() % 16385) / 16384.0f; }
    // Three unit draws u1, u2, u3 combined as (u3 + u1 + u2 - 1.5) / 1.5: -1..1, peaked at 0.
    float spreadDraw()
    {
        const float u1 = unitDraw();
        const float u2 = unitDraw();
        const float u3 = unitDraw();
        return (u3 + u1 + u2 - 1.5f) / 1.5f;
    }

private:
    std::uint32_t state = 1;
};
