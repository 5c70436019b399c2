/*
 * Every draw goes through nextRandom, which advances the one seeded state.
 */
#include "RandomSource.h"

namespace {
std::uint32_t state = 1;
}

void seedRandom(std::uint32_t seed)
{
    state = seed;
}

int nextRandom()
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

float unitDraw()
{
    return static_cast<float>(nextRandom() % 16385) / 16384.0f;
}

float spreadDraw()
{
    // Separate statements fix the draw order; within one expression it is unspecified.
    const float u1 = unitDraw();
    const float u2 = unitDraw();
    const float u3 = unitDraw();
    return (u3 + u1 + u2 - 1.5f) / 1.5f;
}
