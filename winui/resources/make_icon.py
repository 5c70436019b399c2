#!/usr/bin/python3
"""Draws Terravox's program icon: a small planet seen from space.

The globe is an orthographic view of a sphere tilted towards the viewer. Land
is wherever a fixed sum of waves over longitude and latitude rises above a
threshold, so the continents are the same every time the script runs; ice caps
cover the high latitudes. Light comes from the upper left (Lambert shading) and
a thin blue rim stands for the atmosphere. The picture is drawn once at 1024
pixels and scaled down to each icon size, which smooths the edges.

Run from this folder with Debian's Python and python3-pil:
    /usr/bin/python3 make_icon.py
It rewrites terravox-16.png, -32.png, -48.png and -256.png; commit the results.
"""
import math

from PIL import Image

MASTER = 1024  # pixels per side of the drawing before scaling down
SIZES = (16, 32, 48, 256)
RADIUS = 0.88  # globe radius as a fraction of half the picture
TILT = math.radians(23.0)  # north pole leans towards the viewer by this much
LIGHT = (-0.55, 0.55, 0.63)  # unit vector towards the light (x right, y up, z viewer)

# Waves (amplitude, longitude frequency, latitude frequency, phase in radians)
# whose sum is the height of the land; chosen by eye for two large continents
# and an island chain facing the viewer.
WAVES = (
    (1.00, 1, 1.0, 0.3),
    (0.70, 2, 1.5, 2.1),
    (0.45, 3, 2.0, 4.0),
    (0.30, 5, 3.0, 1.2),
    (0.18, 7, 4.5, 5.5),
    (0.10, 11, 6.0, 0.7),
)
LAND_LEVEL = 0.55  # heights above this are land
ICE_LATITUDE = math.radians(66.0)


def height(lon, lat):
    h = 0.0
    for amplitude, fx, fy, phase in WAVES:
        h += amplitude * math.sin(fx * lon + phase) * math.cos(fy * lat - phase / 3.0)
    return h


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def surface_colour(lon, lat):
    h = height(lon, lat)
    if abs(lat) + 0.08 * math.sin(5 * lon) > ICE_LATITUDE:
        return (238, 244, 250)
    if h <= LAND_LEVEL:
        depth = min((LAND_LEVEL - h) / 1.5, 1.0)
        return mix((52, 128, 210), (18, 52, 130), depth)
    rise = min((h - LAND_LEVEL) / 1.2, 1.0)
    if rise < 0.5:
        return mix((70, 150, 60), (150, 160, 80), rise * 2.0)
    return mix((150, 160, 80), (135, 100, 65), (rise - 0.5) * 2.0)


def draw_master():
    image = Image.new("RGBA", (MASTER, MASTER), (0, 0, 0, 0))
    pixels = image.load()
    half = MASTER / 2.0
    sin_tilt, cos_tilt = math.sin(TILT), math.cos(TILT)
    rim = RADIUS * 1.04  # outer edge of the atmosphere
    for row in range(MASTER):
        y = (half - row - 0.5) / half
        for column in range(MASTER):
            x = (column + 0.5 - half) / half
            r2 = x * x + y * y
            if r2 > rim * rim:
                continue
            if r2 > RADIUS * RADIUS:
                # Atmosphere: fades out from the globe's edge.
                fade = (rim - math.sqrt(r2)) / (rim - RADIUS)
                pixels[column, row] = (120, 180, 255, int(200 * fade))
                continue
            z = math.sqrt(RADIUS * RADIUS - r2)
            nx, ny, nz = x / RADIUS, y / RADIUS, z / RADIUS
            # Undo the tilt (a rotation about the x axis) to get planet coordinates.
            py = ny * cos_tilt + nz * sin_tilt
            pz = -ny * sin_tilt + nz * cos_tilt
            lat = math.asin(max(-1.0, min(1.0, py)))
            lon = math.atan2(nx, pz)
            colour = surface_colour(lon, lat)
            light = nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2]
            shade = 0.28 + 0.72 * max(light, 0.0)
            # The limb turns a little blue, as seen through more air.
            haze = (1.0 - nz) ** 3 * 0.5
            colour = mix(tuple(c * shade for c in colour), (110, 170, 240), haze)
            pixels[column, row] = tuple(int(min(255.0, c)) for c in colour) + (255,)
    return image


def main():
    master = draw_master()
    for size in SIZES:
        master.resize((size, size), Image.LANCZOS).save("terravox-%d.png" % size, optimize=True)


if __name__ == "__main__":
    main()
