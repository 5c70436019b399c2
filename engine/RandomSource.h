#pragma once
// The engine's one random generator: a 32-bit linear congruential state shared
// by the whole process. Every stage draws from it in a fixed program order, so
// a seed reproduces a planet only when that order is kept.
#include <cstdint>

void seedRandom(std::uint32_t seed);
// state = state * 214013 + 2531011 (mod 2^32); returns bits 16..30, 0..32767.
int nextRandom();
// (nextRandom() mod 16385) / 16384 in single precision: 0..1, both ends included.
float unitDraw();
// Three unit draws u1, u2, u3 combined as (u3 + u1 + u2 - 1.5) / 1.5: -1..1, peaked at 0.
float spreadDraw();
