#pragma once
// One 24-bit colour as a bitmap stores it: bytes blue, green, red.
#include <cmath>
#include <cstdint>

// An intensity 0..1 as a byte: intensity x 255, truncated toward zero. The
// product is taken in double, where it is exact, so the truncation never
// depends on a float rounding up to the next whole number. Intensities outside
// 0..1, infinities and NaN saturate to 0 or 255 instead of overflowing the
// byte (0.5 gives 127, 0.2 gives 51, 1.0 gives 255, NaN gives 0).
inline std::uint8_t intensityByte(float intensity)
{
    const double scaled = static_cast<double>(intensity) * 255.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(scaled);
}

// A value that is already a byte count (0..255) truncated into a byte, with
// the same saturation.
inline std::uint8_t truncatedByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(value);
}

inline std::uint8_t truncatedByte(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(value);
}

struct Pixel {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;

    Pixel() = default;
    // Intensities 0..1 in the order red, green, blue.
    Pixel(float r, float g, float b) { set(r, g, b); }
    static Pixel fromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        Pixel p;
        p.red = r;
        p.green = g;
        p.blue = b;
        return p;
    }

    void set(float r, float g, float b)
    {
        red = intensityByte(r);
        green = intensityByte(g);
        blue = intensityByte(b);
    }

    bool operator==(const Pixel&) const = default;
};
static_assert(sizeof(Pixel) == 3, "a Pixel is the three bytes of a 24-bit bitmap cell");
