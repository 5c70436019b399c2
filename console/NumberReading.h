#pragma once
// Numbers in option values, read the way atoi and atof read them: leading
// white space is skipped, reading stops at the first character that does not
// fit, and text without a number gives 0. Unlike atoi, an integer too large
// for an int is clamped instead of being undefined.
#include <cerrno>
#include <climits>
#include <cstdlib>

inline int readInt(const char* text)
{
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Options hold floats in single precision.
inline float readFloat(const char* text)
{
    return static_cast<float>(std::strtod(text, nullptr));
}
