"""The geoweave module as a notebook or a script uses it."""

import json
import os
import errno
import resource
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import geoweave

SMALL = dict(width=96, turns=4)


@pytest.fixture(scope="module")
def planet():
    return geoweave.generate(seed=7, **SMALL)


@pytest.mark.parametrize(
    "setting, value",
    [
        ("width", 3),
        ("zoom", 0.0),
        ("zoom", float("nan")),
        ("land", 101.0),
        ("rivers", -0.5),
        ("turns", 0),
        ("ratio", float("inf")),
        ("share_cap", 0.0),
        ("altitude_shading", float("nan")),
        ("variant", "windows"),
        ("seed", -1),
        ("seed", 2**32),
        ("width", 2**40),
    ],
    ids=lambda v: str(v),
)
def test_bad_setting_raises_value_error_naming_it(setting, value):
    with pytest.raises(ValueError, match=setting):
        geoweave.generate(**{**SMALL, setting: value})


@pytest.mark.parametrize(
    "setting, value, words",
    [
        ("zoom", 1e39, r"greater than 0 and at most 3\.4028235e\+38 \(got 1e\+39\)"),
        ("share_cap", 3.5e38, r"share_cap must be a number greater than 0 and at most 3\.4028235e\+38"),
        ("zoom", 1e-300, r"\(got 1e-300, 0 in single precision\)"),
        ("land", 100.5, r"from 0 to 100 \(got 100\.5\)"),
    ],
    ids=lambda v: str(v),
)
def test_out_of_range_messages_name_the_limit(setting, value, words):
    with pytest.raises(ValueError, match=words):
        geoweave.generate(**{**SMALL, setting: value})


def test_wrong_types_raise_type_error():
    with pytest.raises(TypeError):
        geoweave.generate(width=96.5)
    with pytest.raises(TypeError):
        geoweave.generate(land="25")
    with pytest.raises(TypeError):
        geoweave.generate(progress=3)
    with pytest.raises(TypeError, match="width"):
        geoweave.generate(width=np.True_)


def test_numpy_numbers_are_taken_as_python_ones(planet):
    made = geoweave.generate(
        seed=np.uint32(7), width=np.int64(96), turns=np.int16(4), zoom=np.float32(1.0), land=np.int32(25)
    )
    assert made.settings == planet.settings
    assert made.statistics == planet.statistics


def _under_address_sanitizer():
    with open("/proc/self/maps") as maps:
        return "libasan" in maps.read()


@pytest.mark.skipif(_under_address_sanitizer(), reason="address-space limits do not work under AddressSanitizer")
def test_planet_too_large_raises_memory_error_with_the_figure():
    # Under 8 GB of address space whatever the machine: the 30000 pixel
    # planet needs tens of gigabytes.
    saved = resource.getrlimit(resource.RLIMIT_AS)
    limit = 8 << 30 if saved[1] == resource.RLIM_INFINITY else min(saved[1], 8 << 30)
    resource.setrlimit(resource.RLIMIT_AS, (limit, saved[1]))
    try:
        with pytest.raises(MemoryError, match=r"needs \d+ MiB, \d+ MiB are available"):
            geoweave.generate(width=30000)
    finally:
        resource.setrlimit(resource.RLIMIT_AS, saved)


def test_layers_are_float32_on_the_files_lattice_north_up(planet):
    layers = planet.layers
    assert list(layers) == [name for name, _, _ in geoweave.layer_info()]
    for array in layers.values():
        assert array.dtype == np.float32
        assert array.shape == (48, 96)
    temperature = layers["temperature"]
    assert temperature[0].mean() < temperature[24].mean() - 10  # row 0 is the north pole's
    assert temperature[-1].mean() < temperature[23].mean() - 10
    layers["elevation"][:] = 0  # a copy: the planet keeps its own
    assert planet.layers["elevation"].any()
    assert planet.sample_layers(20, 10)["soil"].shape == (10, 20)


def test_heightmap_is_the_16_bit_file_grid(planet):
    heights = planet.heightmap
    assert heights.dtype == np.uint16
    assert heights.shape == (48, 96)
    assert heights.min() == 0 or heights.max() == 65535 or heights.max() > planet.sea_level_sample


def test_maps_are_rgba_in_any_projection_and_width(planet):
    whole = planet.map()
    assert whole.dtype == np.uint8 and whole.shape == (48, 96, 4)
    assert (whole[..., 3] == 255).all()
    mollweide = planet.map(projection="mollweide", width=120)
    assert mollweide.shape == (60, 120, 4)
    assert mollweide[0, 0, 3] == 0 and mollweide[30, 60, 3] == 255  # corner off the ellipse
    region = planet.map(bounds=(-20, -10, 20, 10), width=50)
    assert region.shape[1] == 50
    assert planet.map(kind="composite", width=40).shape == (60, 80, 4)
    with pytest.raises(ValueError, match="projection"):
        planet.map(projection="+proj=nonsense")
    with pytest.raises(ValueError, match="bounds"):
        planet.map(bounds=(1, 2, 3))
    with pytest.raises(ValueError, match="kind"):
        planet.map(kind="relief")


def test_rivers_have_a_geo_interface(planet):
    rivers = planet.rivers
    collection = rivers.__geo_interface__
    assert collection["type"] == "FeatureCollection"
    assert len(rivers) == len(collection["features"]) > 0
    for feature in rivers:
        assert feature["geometry"]["type"] in ("LineString", "MultiLineString")
    segments = rivers.segments
    assert segments.shape == (planet.statistics["river_segments"], 6)
    assert (segments[:, 4] > planet.statistics["river_flow_low"]).all()


def test_statistics_and_settings_are_dicts(planet):
    assert planet.settings == {
        "seed": 7,
        "width": 96,
        "zoom": 1.0,
        "land": 25.0,
        "rivers": 5.0,
        "turns": 4,
        "ratio": 0.2,
        "share_cap": 0.2,
        "altitude_shading": 1.0,
        "variant": "console",
        "relief": 8000.0,
    }
    figures = planet.statistics
    assert figures["elevation_low"] < figures["sea_level"] < figures["elevation_high"]
    assert figures["point_count"] == 10 * (figures["grid_size"] - 1) ** 2 + 2


@pytest.mark.parametrize("variant, turns", [("desktop", ["--turns", "4"]), ("world", [])])
def test_write_gives_the_programs_files(tmp_path, variant, turns):
    command = os.environ.get("GEOWEAVE_COMMAND")
    if not command:
        pytest.skip("GEOWEAVE_COMMAND names no geoweave program")
    formats = ["png", "heightmap", "geotiff", "geojson", "json"]
    subprocess.run(
        [command, "--seed", "3", "--width", "96", *turns, "--variant", variant, "--land", "40",
         "--formats", ",".join(formats), "--out", str(tmp_path / "command"), "--quiet"],
        check=True,
    )
    # Without turns each engine takes its own default, as the command does.
    planet = geoweave.generate(seed=3, width=96, turns=4 if turns else None, variant=variant, land=40)
    written = planet.write(tmp_path / "module", formats=formats)
    assert len(written) == 6
    for path in written:
        name = os.path.basename(path)
        with open(path, "rb") as ours, open(tmp_path / "command" / name, "rb") as theirs:
            assert ours.read() == theirs.read(), name
    assert planet.rivers.__geo_interface__ == json.loads((tmp_path / "command" / "rivers.geojson").read_text())


def test_write_refuses_unknown_formats_and_reports_unwritable_folders(planet, tmp_path):
    with pytest.raises(ValueError, match="formats"):
        planet.write(tmp_path / "out", formats=["png", "tiff"])
    assert not (tmp_path / "out").exists()
    with pytest.raises(ValueError, match="formats must name at least one format"):
        planet.write(tmp_path / "out", formats=[])
    (tmp_path / "file").write_text("x")
    (tmp_path / "taken" / "planet.json").mkdir(parents=True)
    file = str(tmp_path / "file")
    for folder, filename, code, kind in [
        (file, file, errno.ENOTDIR, NotADirectoryError),
        (file + "/x", file + "/x", errno.ENOTDIR, NotADirectoryError),
        (tmp_path / "taken", str(tmp_path / "taken" / "planet.json"), errno.EISDIR, IsADirectoryError),
        ("", "", errno.EINVAL, OSError),
    ]:
        with pytest.raises(kind) as raised:
            planet.write(folder, formats=["json"])
        # As Python's own calls raise it: "[Errno 20] Not a directory: '...'".
        assert (raised.value.errno, raised.value.strerror, raised.value.filename) == (
            code,
            os.strerror(code),
            filename,
        )


def test_bad_bounds_name_the_coordinate(planet):
    nan = float("nan")
    for bounds, words in [
        ((-20, nan, 20, 10), r"bounds: south must be a latitude from -90 to 90 \(got nan\)"),
        ((-200, -10, 20, 10), "bounds: west must be a longitude"),
        ((-20, 10, 20, -10), r"bounds: south must be less than north \(got south 10, north -10\)"),
        ((10, -10, 10, 10), "same meridian"),
    ]:
        with pytest.raises(ValueError, match=words):
            planet.map(bounds=bounds, width=40)


def test_progress_rises_and_false_or_an_exception_cancels():
    fractions = []
    geoweave.generate(**SMALL, progress=lambda fraction, stage: fractions.append(fraction))
    assert fractions == sorted(fractions) and fractions[-1] == 1.0

    with pytest.raises(geoweave.Cancelled):
        geoweave.generate(**SMALL, progress=lambda fraction, stage: stage != "Iterating")

    def failing(fraction, stage):
        raise KeyError("from the callback")

    with pytest.raises(KeyError, match="from the callback"):
        geoweave.generate(**SMALL, progress=failing)

    # Only a yes or a no: "no" would otherwise read as going on.
    with pytest.raises(TypeError, match="progress must return True, False or None, not str"):
        geoweave.generate(**SMALL, progress=lambda fraction, stage: "no")
    with pytest.raises(geoweave.Cancelled):
        geoweave.generate(**SMALL, progress=lambda fraction, stage: np.bool_(stage != "Iterating"))


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="signals need the main thread")
def test_ctrl_c_stops_a_generation_without_progress():
    # The handler must run while the planet is made, ending the generation,
    # not once it has returned.
    events = []
    started = threading.Event()

    def profile(frame, event, arg):
        if event.startswith("c_") and getattr(arg, "__name__", "") == "generate":
            events.append(event)
            started.set()

    def interrupted(signum, frame):
        events.append("handler")
        raise KeyboardInterrupt

    def interrupt():
        started.wait()
        time.sleep(0.15)
        os.kill(os.getpid(), signal.SIGINT)

    previous = signal.signal(signal.SIGINT, interrupted)
    helper = threading.Thread(target=interrupt)
    helper.start()
    try:
        sys.setprofile(profile)
        with pytest.raises(KeyboardInterrupt):
            geoweave.generate(width=2048, turns=10)
    finally:
        sys.setprofile(None)
        helper.join()
        signal.signal(signal.SIGINT, previous)
    assert events == ["c_call", "handler", "c_exception"]


def _snapshot(seed, variant):
    planet = geoweave.generate(seed=seed, variant=variant, **SMALL)
    return planet.statistics, planet.layers, planet.rivers.segments, planet.map(projection="mollweide", width=80)


def test_threads_make_planets_at_once_each_as_alone():
    jobs = [(1, "console"), (2, "desktop"), (19800518, "console"), (5, "desktop")]
    alone = [_snapshot(*job) for job in jobs]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(lambda job: _snapshot(*job), jobs))
    for (stats_a, layers_a, rivers_a, map_a), (stats_b, layers_b, rivers_b, map_b) in zip(alone, together):
        assert stats_a == stats_b
        for name in layers_a:
            np.testing.assert_array_equal(layers_a[name], layers_b[name])
        np.testing.assert_array_equal(rivers_a, rivers_b)
        np.testing.assert_array_equal(map_a, map_b)


def test_generation_lets_other_threads_run():
    counted = []
    count = [0]
    done = threading.Event()

    def progress(fraction, stage):
        if stage == "Iterating":
            counted.append(count[0])

    def work():
        geoweave.generate(width=256, turns=6, progress=progress)
        done.set()

    worker = threading.Thread(target=work)
    worker.start()
    while not done.is_set():
        count[0] += 1
    worker.join()
    # Between two climate turns the engine works without the lock, so this
    # thread keeps counting.
    assert counted[-1] - counted[0] > 100


def test_to_xarray_has_coordinates_and_cf_attributes(planet):
    xr = pytest.importorskip("xarray")
    dataset = planet.to_xarray()
    assert isinstance(dataset, xr.Dataset)
    assert dataset["elevation"].dims == ("latitude", "longitude")
    assert dataset["latitude"].values[0] > dataset["latitude"].values[-1]  # north first
    assert dataset["longitude"].attrs["units"] == "degrees_east"
    assert dataset["temperature"].attrs["units"] == "degrees Celsius"


def test_version_and_formats():
    assert geoweave.__version__ == geoweave.version()
    assert geoweave.version().count(".") == 2
    assert set(geoweave.default_formats()) <= set(geoweave.format_names())
