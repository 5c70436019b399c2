#pragma once
// Sphere directions of the pixels of an equirectangular map.
#include <cstddef>
#include <vector>

#include "Planet.h"

// The direction of every map point, from sines and cosines worked out once
// per row and once per column. Planet::directionAt gives the column terms at
// latitude 0 and the row terms at longitude 0 exactly (cos 0 = 1, sin 0 = 0),
// and the products below are its own, in its order, so every direction has
// the same bits as Planet::directionAt(v, u).
class DirectionTable {
public:
    // Columns x = 0..width-1 at longitude fraction x / width.
    explicit DirectionTable(int width)
        : cosLon(static_cast<std::size_t>(width))
        , sinLon(cosLon.size())
    {
        for (int x = 0; x < width; ++x) {
            const Vec3 equator = Planet::directionAt(0.5, columnLongitude(x, width));
            cosLon[static_cast<std::size_t>(x)] = equator.x;
            sinLon[static_cast<std::size_t>(x)] = equator.y;
        }
    }
    static float columnLongitude(int x, int width) { return static_cast<float>(x) / static_cast<float>(width); }
    // Rows y = 0..height-1 from the south pole (0) to the north pole (1). A
    // one-row map has no pole-to-pole span, so its row lies on the equator.
    static float rowLatitude(int y, int height)
    {
        if (height < 2)
            return 0.5f;
        return static_cast<float>(y) / static_cast<float>(height - 1);
    }

    struct Row {
        double cosLat;
        double sinLat;
    };
    static Row row(float latFraction)
    {
        const Vec3 meridian = Planet::directionAt(latFraction, 0.0);
        return {meridian.x, meridian.z};
    }
    Vec3 at(const Row& r, int x) const
    {
        const std::size_t i = static_cast<std::size_t>(x);
        return {cosLon[i] * r.cosLat, sinLon[i] * r.cosLat, r.sinLat};
    }

private:
    std::vector<double> cosLon;
    std::vector<double> sinLon;
};
