"""Imaginary planets from a seed: terrain, climate, rivers, maps and files.

>>> import geoweave
>>> planet = geoweave.generate(seed=42, width=256, land=30)
>>> planet.statistics["sea_level"]                       # doctest: +SKIP
>>> elevation = planet.layers["elevation"]              # float32, rows north to south
>>> picture = planet.map(projection="mollweide", width=800)  # RGBA uint8
>>> planet.write("out", formats=["png", "geotiff", "json"])   # doctest: +SKIP

The same seed and settings always give the same planet. Generation runs
without the interpreter's lock, so threads make planets in parallel, each
exactly as it would be alone.
"""

import json as _json
import numbers as _numbers
import operator as _operator

from . import _core

__all__ = [
    "Cancelled",
    "Planet",
    "Rivers",
    "default_formats",
    "format_names",
    "generate",
    "layer_info",
    "version",
]

__version__ = _core.version()

Cancelled = _core.Cancelled
Cancelled.__doc__ = "Raised by generate when its progress callback returned False."

_VARIANTS = ("console", "desktop", "world")


def version():
    """The library's version, "MAJOR.MINOR.PATCH", the same as the programs'."""
    return _core.version()


def format_names():
    """The formats Planet.write takes."""
    return list(_core.format_names())


def default_formats():
    """The formats the geoweave program writes without --formats."""
    return list(_core.default_formats())


def layer_info():
    """(name, unit, description) of every layer, in the band order of layers.tif."""
    return [tuple(info) for info in _core.layer_info()]


def _is_bool(value):
    # numpy's bool still converts to an int, with only a warning.
    return isinstance(value, bool) or type(value).__name__ in ("bool_", "bool") and hasattr(value, "dtype")


def _whole(name, value):
    """Any integer (int, numpy's integers: whatever has __index__) as an int."""
    if not _is_bool(value):
        try:
            return _operator.index(value)
        except TypeError:
            pass
    raise TypeError(f"{name} must be an int, not {type(value).__name__}")


def _number(name, value):
    """Any real number (int, float, numpy's integers and floats) as a float."""
    if not _is_bool(value):
        if hasattr(type(value), "__index__"):
            return float(_operator.index(value))
        if isinstance(value, _numbers.Real):
            return float(value)
    raise TypeError(f"{name} must be a number, not {type(value).__name__}")


def generate(
    seed=19800518,
    width=512,
    zoom=1.0,
    land=25.0,
    rivers=5.0,
    turns=None,
    ratio=0.2,
    share_cap=0.2,
    altitude_shading=1.0,
    variant="console",
    relief=8000.0,
    progress=None,
):
    """Make a planet.

    seed: 0 .. 2**32 - 1. width: pixels of the maps and columns of the data
    lattice (at least 4; the lattice is width x width // 2). zoom: > 0,
    higher gives a coarser, faster planet. land: percent of the surface above
    sea level, 0..100. rivers: percent of the land points that carry rivers,
    0..100. turns: climate turns, at least 1 (None: 10, or 30 for the world
    variant, whose weather needs them to reach inland). ratio: spread of the first
    elevations. share_cap: > 0, cap of the fractal displacement (continents
    1.0, islands 0.2). altitude_shading: relief shading of the maps.
    variant: "console" or "desktop", the engine of either program, or
    "world", geoweave's own (the same planet at every width, elevations in
    metres above sea level). relief: > 0, the world variant's highest peak
    above sea level in metres.

    Integer settings take any integer (numpy's too), number settings any
    real number.

    progress(fraction, stage) is called as the generation goes (fraction
    0..1); it returns True or None to go on and False to cancel, which
    raises Cancelled. Any other answer raises TypeError, and an exception it
    raises ends the generation and comes out of generate. Ctrl-C
    (KeyboardInterrupt) stops a generation on the main thread, with or
    without progress.

    Raises ValueError naming the setting for a value out of range, and
    MemoryError with the figures when the planet does not fit in memory.
    The interpreter's lock is released while the planet is made.
    """
    seed = _whole("seed", seed)
    if not 0 <= seed <= 0xFFFFFFFF:
        raise ValueError(f"seed must be 0 .. 4294967295 (got {seed})")
    width = _whole("width", width)
    if turns is None:
        turns = 30 if variant == "world" else 10
    turns = _whole("turns", turns)
    for name, value in (("width", width), ("turns", turns)):
        if not -(2**31) <= value < 2**31:
            raise ValueError(f"{name} must fit in 32 bits (got {value})")
    if variant not in _VARIANTS:
        raise ValueError(f'variant must be "console", "desktop" or "world" (got {variant!r})')
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable")
    core = _core.generate(
        seed,
        width,
        _number("zoom", zoom),
        _number("land", land),
        _number("rivers", rivers),
        turns,
        _number("ratio", ratio),
        _number("share_cap", share_cap),
        _number("altitude_shading", altitude_shading),
        variant,
        _number("relief", relief),
        progress,
    )
    return Planet(core)


class Rivers:
    """The rivers of a planet, as geoweave writes them to rivers.geojson.

    __geo_interface__ is the GeoJSON FeatureCollection (one Feature per river,
    longitude/latitude in degrees), so shapely.geometry.shape and
    geopandas.GeoDataFrame.from_features take it. segments is the engine's
    own list: one row per segment, (from_lon, from_lat, to_lon, to_lat,
    from_flow, to_flow), each from a river point to its lowest neighbour.
    """

    def __init__(self, core):
        self._core = core
        self._collection = None

    @property
    def __geo_interface__(self):
        if self._collection is None:
            self._collection = _json.loads(self._core.rivers_geojson())
        return self._collection

    @property
    def features(self):
        """The rivers' GeoJSON Features."""
        return self.__geo_interface__["features"]

    @property
    def segments(self):
        """float64 array of shape (n, 6): from_lon, from_lat, to_lon, to_lat, from_flow, to_flow."""
        return self._core.river_segments()

    def __len__(self):
        return len(self.features)

    def __iter__(self):
        return iter(self.features)

    def __repr__(self):
        return f"<geoweave.Rivers: {len(self)} rivers>"


class Planet:
    """A finished planet. It never changes; it may be shared between threads."""

    def __init__(self, core):
        self._core = core
        self._layers = None

    @property
    def settings(self):
        """The settings it was made from, as generate takes them."""
        return self._core.settings()

    @property
    def statistics(self):
        """Its figures: elevation range, sea level, temperatures, flows, grid size."""
        return self._core.statistics()

    @property
    def layers(self):
        """Every layer on the data files' lattice, as float32 arrays.

        A dict from the names of layers.tif's bands ("elevation",
        "temperature", "moisture", "rainfall", "water_depth", "water_flow",
        "soil"; units in layer_info()) to arrays of shape (height, width),
        height = width // 2. Row 0 is the northernmost: cell (row, column)
        lies at longitude -180 + 360 (column + 0.5) / width and latitude
        90 - 180 (row + 0.5) / height. Copies of the planet's own arrays.
        """
        if self._layers is None:
            self._layers = self.sample_layers()
        return {name: array.copy() for name, array in self._layers.items()}

    def sample_layers(self, width=None, height=None):
        """The layers on a lattice of another size (width x height cells)."""
        if (width is None) != (height is None):
            raise ValueError("width and height go together")
        return self._core.layers(width or 0, height or 0)

    @property
    def heightmap(self):
        """The 16-bit heightmap of heightmap.png (uint16, rows north to south)."""
        return self._core.heightmap(0, 0)[0]

    @property
    def sea_level_sample(self):
        """The heightmap's value at sea level."""
        return int(self._core.heightmap(1, 1)[1])

    @property
    def rivers(self):
        """The rivers (Rivers), with __geo_interface__."""
        return Rivers(self._core)

    def map(self, projection="equirectangular", bounds=None, width=None, kind="ground", threads=0):
        """Draw a map: an RGBA uint8 array of shape (height, width, 4), row 0 at the top.

        projection: "equirectangular", "mollweide", "orthographic:LAT,LON", a
        PROJ string or a CRS code, as geoweave --projection takes them.
        bounds: (west, south, east, north) in degrees. width: pixels (None:
        the planet's width); the height follows the projection. kind:
        "ground", "elevation", "rainfall", "temperature", "moisture", "soil"
        or "composite". Pixels off the map are transparent.
        """
        return self._core.map(
            kind, projection, None if bounds is None else list(bounds), 0 if width is None else width, threads
        )

    def write(self, folder, formats=None, projection="equirectangular", bounds=None):
        """Write geoweave's files into folder (made when missing), all or none.

        formats: names from format_names() (None: default_formats()). Returns
        the paths written. OSError when a file cannot be written.
        """
        import os

        chosen = default_formats() if formats is None else list(formats)
        return self._core.write(os.fspath(folder), chosen, projection, None if bounds is None else list(bounds))

    def to_xarray(self):
        """The layers as an xarray.Dataset with longitude/latitude coordinates.

        Needs xarray. Each variable carries its units and long name (CF
        attributes); the dataset carries the statistics and settings.
        """
        import numpy as np
        import xarray as xr

        layers = self.layers
        height, width = layers["elevation"].shape
        longitude = -180.0 + 360.0 * (np.arange(width) + 0.5) / width
        latitude = 90.0 - 180.0 * (np.arange(height) + 0.5) / height
        variables = {}
        for name, unit, description in layer_info():
            variables[name] = (("latitude", "longitude"), layers[name], {"units": unit, "long_name": description})
        attributes = {"title": "Geoweave planet", "Conventions": "CF-1.8"}
        attributes.update({f"settings_{k}": v for k, v in self.settings.items()})
        attributes.update({f"statistics_{k}": v for k, v in self.statistics.items()})
        return xr.Dataset(
            variables,
            coords={
                "longitude": ("longitude", longitude, {"units": "degrees_east", "standard_name": "longitude"}),
                "latitude": ("latitude", latitude, {"units": "degrees_north", "standard_name": "latitude"}),
            },
            attrs=attributes,
        )

    def __repr__(self):
        s = self.settings
        return f"<geoweave.Planet seed={s['seed']} width={s['width']} variant={s['variant']!r}>"
