#!/usr/bin/python3
"""Figures of one planet folder (layers.tif, planet.json, rivers.geojson), as
the README's table of the world variant quotes them:

  land share, share of land cells without rain in the last turn, longest and
  median river (km), river density (km of river per km2 of land), and the
  seam figure of rainfall, moisture and water flow: between 60 S and 60 N,
  the mean local contrast |v - mean of its 3 x 3 block| of the cells within
  one cell of an icosahedron edge over the same mean of the cells three to
  six cells away.

  world_figures.py FOLDER [REFERENCE_FOLDER]
With a reference folder (the same seed at width 512) it also prints the
land/sea agreement: each land mask averaged down to 512 x 256 cells,
land where at least half of a block is land, compared cell by cell.
Prints one line of JSON. Needs Debian's python3-numpy and python3-gdal.
"""
import json
import math
import sys

import numpy as np
from osgeo import gdal

RADIUS_KM = 6371.0


def bands(folder):
    data = gdal.Open(folder + "/layers.tif")
    out = {}
    for i in range(1, data.RasterCount + 1):
        band = data.GetRasterBand(i)
        out[band.GetDescription()] = band.ReadAsArray().astype(np.float64)
    return out


def land_mask(folder, layers):
    planet = json.load(open(folder + "/planet.json"))
    # The world variant's elevation is in metres above the sea.
    level = 0.0 if planet["settings"]["variant"] == "world" else planet["statistics"]["seaLevel"]
    return layers["elevation"] >= level


def icosahedron_edges():
    r, h = 2 / math.sqrt(5), 1 / math.sqrt(5)
    v = [(0.0, 0.0, 1.0)]
    for i in range(5):
        t = i * 2 * math.pi / 5
        v.append((r * math.cos(t), r * math.sin(t), h))
    for i in range(5):
        t = math.pi / 5 + i * 2 * math.pi / 5
        v.append((r * math.cos(t), r * math.sin(t), -h))
    v.append((0.0, 0.0, -1.0))
    v = [np.array(p) / np.linalg.norm(p) for p in v]
    edge = min(np.linalg.norm(v[0] - v[i]) for i in range(1, 12))
    return [(v[a], v[b]) for a in range(12) for b in range(a + 1, 12)
            if abs(np.linalg.norm(v[a] - v[b]) - edge) < 1e-9]


def edge_distance_cells(width, height):
    """Angular distance of every cell centre to the nearest icosahedron edge arc, in cells (180 / height degrees)."""
    # The engine's longitude fraction 0 (vertex 1's meridian) is the map's
    # left edge, geographic -180 degrees.
    lon = (np.arange(width) + 0.5) / width * 2 * math.pi
    lat = math.pi / 2 - (np.arange(height) + 0.5) / height * math.pi
    lon, lat = np.meshgrid(lon, lat)
    p = np.stack([np.cos(lat) * np.cos(lon), np.cos(lat) * np.sin(lon), np.sin(lat)], axis=-1)
    best = np.full((height, width), np.inf)
    for a, b in icosahedron_edges():
        n = np.cross(a, b)
        n /= np.linalg.norm(n)
        off = np.arcsin(np.clip(p @ n, -1, 1))  # angle off the great circle
        # inside the arc: the projection lies between a and b
        q = p - np.outer((p @ n).ravel(), n).reshape(p.shape)
        inside = ((np.cross(a, q) @ n) >= 0) & ((np.cross(q, b) @ n) >= 0)
        d = np.where(inside, np.abs(off), np.minimum(np.arccos(np.clip(p @ a, -1, 1)), np.arccos(np.clip(p @ b, -1, 1))))
        best = np.minimum(best, d)
    return best / (math.pi / height)


def local_contrast(v):
    padded = np.pad(v, 1, mode="wrap")
    total = sum(padded[1 + dy:1 + dy + v.shape[0], 1 + dx:1 + dx + v.shape[1]] for dy in (-1, 0, 1) for dx in (-1, 0, 1))
    return np.abs(v - total / 9.0)


def seam_figures(layers, width, height):
    dist = edge_distance_cells(width, height)
    lat = 90 - (np.arange(height) + 0.5) / height * 180
    band = np.abs(lat)[:, None] <= 60
    near = band & (dist <= 1.0)
    far = band & (dist >= 3.0) & (dist <= 6.0)
    out = {}
    for name in ("rainfall", "moisture", "water_flow"):
        c = local_contrast(layers[name])
        far_mean = c[far].mean()
        out["seam_" + name] = float(c[near].mean() / far_mean) if far_mean > 0 else None
    return out


def block_land(mask, width=512, height=256):
    h, w = mask.shape
    fy, fx = h // height, w // width
    return mask[: height * fy, : width * fx].reshape(height, fy, width, fx).mean(axis=(1, 3)) >= 0.5


def figures(folder, reference=None):
    layers = bands(folder)
    height, width = layers["elevation"].shape
    land = land_mask(folder, layers)
    lat = math.pi / 2 - (np.arange(height) + 0.5) / height * math.pi
    cell_km2 = (2 * math.pi * RADIUS_KM / width) * (math.pi * RADIUS_KM / height) * np.cos(lat)[:, None]
    land_km2 = float((cell_km2 * land).sum())
    rivers = json.load(open(folder + "/rivers.geojson"))["features"]
    lengths = sorted(f["properties"]["length_km"] for f in rivers)
    out = {
        "width": width,
        "land_share": float(land.mean()),
        "dry_land_share": float((layers["rainfall"][land] <= 0).mean()) if land.any() else None,
        "rivers": len(lengths),
        "longest_km": lengths[-1] if lengths else 0.0,
        "median_km": float(np.median(lengths)) if lengths else 0.0,
        "density_per_km": sum(lengths) / land_km2 if land_km2 > 0 else 0.0,
    }
    out.update(seam_figures(layers, width, height))
    if reference:
        ref_layers = bands(reference)
        a = block_land(land)
        b = block_land(land_mask(reference, ref_layers))
        out["land_agreement"] = float((a == b).mean())
    return out


if __name__ == "__main__":
    print(json.dumps(figures(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)))
