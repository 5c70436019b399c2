// The geoweave module's compiled part: the C++ API (geoweave/geoweave.h)
// with numpy arrays for its layers, heightmap and maps, Python exceptions
// for its errors, and the interpreter's lock released while a planet is
// generated, drawn, sampled or written, so threads make planets in
// parallel. geoweave/__init__.py wraps it in the module's own Planet.
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "geoweave/geoweave.h"

namespace py = pybind11;

namespace {

// The interpreter's main thread, the one its signal handlers run on.
unsigned long mainThread = 0;

// The settings' names in Python, where the C++ API's differ.
std::string pythonName(const std::string& setting)
{
    // Translates the two names spelled differently in Python; any other setting passes through
    // unchanged. The error translator uses this so that a message speaks of share_cap, the keyword
    // the Python caller typed.
    if (setting == "shareCap")
        return "share_cap";
    if (setting == "altitudeShading")
        return "altitude_shading";
    return setting;
}

// The match is exact and case-sensitive, so "Desktop" is refused. settingsOf holds the reverse
// mapping, and a new variant needs an entry in both.
geoweave::Variant variantNamed(const std::string& name)
{
    if (name == "console")
        return geoweave::Variant::Console;
    if (name == "desktop")
        return geoweave::Variant::Desktop;
    if (name == "world")
        return geoweave::Variant::World;
    // The text opens with the setting's own name, which the translator looks for when it puts the
    // Python spelling in its place.
    throw geoweave::SettingError(
        "variant", "variant must be \"console\", \"desktop\" or \"world\" (got \"" + name + "\")");
}

geoweave::MapKind kindNamed(const std::string& name)
{
    static const std::pair<const char*, geoweave::MapKind> kinds[] = {{"ground", geoweave::MapKind::Ground},
        {"elevation", geoweave::MapKind::Elevation}, {"rainfall", geoweave::MapKind::Rainfall},
        {"temperature", geoweave::MapKind::Temperature}, {"moisture", geoweave::MapKind::Moisture},
        {"soil", geoweave::MapKind::Soil}, {"composite", geoweave::MapKind::Composite}};
    // name is a std::string, so == compares characters, not pointers. The names in the message
    // below are written out by hand and must follow the table.
    for (const auto& [known, kind] : kinds)
        if (name == known)
            return kind;
    throw geoweave::SettingError("kind",
        "kind must be one of ground, elevation, rainfall, temperature, moisture, soil, composite (got \"" + name
            + "\")");
}

// None stays empty, leaving the choice of region to the library. Otherwise exactly four numbers
// are taken by position, and their ranges are not checked here.
std::optional<geoweave::Bounds> boundsOf(const std::optional<std::vector<double>>& bounds)
{
    if (!bounds)
        return std::nullopt;
    if (bounds->size() != 4)
        throw geoweave::SettingError("bounds", "bounds must be (west, south, east, north) in degrees");
    return geoweave::Bounds{(*bounds)[0], (*bounds)[1], (*bounds)[2], (*bounds)[3]};
}

py::dict statisticsOf(const geoweave::Planet& planet)
{
    const geoweave::Statistics s = planet.statistics();
    py::dict figures;
    figures["elevation_low"] = s.elevationLow;
    figures["elevation_high"] = s.elevationHigh;
    figures["sea_level"] = s.seaLevel;
    figures["water_flowing"] = s.waterFlowing;
    figures["rainfall"] = s.rainfall;
    figures["temperature_low"] = s.temperatureLow;
    figures["temperature_high"] = s.temperatureHigh;
    figures["tile_elev_diff"] = s.tileElevDiff;
    figures["river_flow_low"] = s.riverFlowLow;
    figures["river_flow_high"] = s.riverFlowHigh;
    figures["grid_size"] = s.gridSize;
    figures["point_count"] = s.pointCount;
    figures["river_segments"] = s.riverSegments;
    return figures;
}

py::dict settingsOf(const geoweave::Planet& planet)
{
    const geoweave::Settings& s = planet.settings();
    py::dict settings;
    settings["seed"] = s.seed;
    settings["width"] = s.width;
    settings["zoom"] = s.zoom;
    settings["land"] = s.land;
    settings["rivers"] = s.rivers;
    settings["turns"] = s.turns;
    settings["ratio"] = s.ratio;
    settings["share_cap"] = s.shareCap;
    settings["altitude_shading"] = s.altitudeShading;
    // Whatever is neither Desktop nor World reads as "console", so a further variant would be
    // reported under that name until it has its own arm here.
    settings["variant"] = s.variant == geoweave::Variant::Desktop ? "desktop"
        : s.variant == geoweave::Variant::World                   ? "world"
                                                                  : "console";
    settings["relief"] = s.relief;
    return settings;
}

// Copies the values into a new numpy array that owns its memory, so the vector may go afterwards.
// The product of shape must equal values.size(), since the copy's length comes from the vector
// alone: shape {4, 8} needs 32 values. It creates a Python object, so the caller must hold the
// interpreter's lock.
template <typename T> py::array_t<T> arrayOf(const std::vector<T>& values, std::vector<py::ssize_t> shape)
{
    py::array_t<T> array(shape);
    std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(T));
    return array;
}

// Entered with the interpreter's lock held. pybind11 has already converted the arguments, so a
// seed that is negative or above 4294967295 ends in a TypeError before this body runs.
geoweave::Planet generate(std::uint32_t seed, int width, double zoom, double land, double rivers, int turns,
    double ratio, double shareCap, double altitudeShading, const std::string& variant, double relief,
    const py::object& progress)
{
    geoweave::Settings settings;
    settings.seed = seed;
    settings.width = width;
    settings.zoom = zoom;
    settings.land = land;
    settings.rivers = rivers;
    settings.turns = turns;
    settings.ratio = ratio;
    settings.shareCap = shareCap;
    settings.altitudeShading = altitudeShading;
    settings.variant = variantNamed(variant);
    settings.relief = relief;

    // The callback runs on this thread with the lock taken back; an
    // exception it raises cancels the generation and is raised again here.
    // The engine's reports also run the signal handlers on the main thread
    // (the only one that handles signals), with or without a callback, so
    // Ctrl-C stops a long generation: a callback that is no Python code,
    // such as print, runs none of them itself.
    const bool onMainThread = PyThread_get_thread_ident() == mainThread;
    // Carries a Python exception past the engine: the callbacks below fill it through a reference,
    // and it is raised again once the lock is back. It is declared before them because it must
    // outlive them.
    std::exception_ptr raised;
    geoweave::ProgressCallback report;
    if (!progress.is_none()) {
        // numpy's bool is not a subclass of Python's, so a callback that returns a comparison of
        // numpy values would fail the PyBool_Check below without this second type.
        const py::object numpyBool = py::module_::import("numpy").attr("bool_");
        report = [&progress, &raised, numpyBool, onMainThread](double fraction, const char* stage) {
            // Taken before the try block, so the lock is still held in the catch handler and while
            // answer, a Python object, is destroyed.
            py::gil_scoped_acquire lock;
            try {
                const py::object answer = progress(fraction, stage);
                // Truthiness is not enough: a callback returning 0 or "stop" gets a TypeError
                // instead of silently cancelling or continuing.
                if (!answer.is_none() && !PyBool_Check(answer.ptr()) && !py::isinstance(answer, numpyBool))
                    throw py::type_error("progress must return True, False or None, not "
                        + py::str(py::type::of(answer).attr("__name__")).cast<std::string>());
                // A nonzero result means a signal handler raised, as Ctrl-C does with
                // KeyboardInterrupt. error_already_set takes that pending exception over, and the
                // handler below stores it.
                if (onMainThread && PyErr_CheckSignals() != 0)
                    throw py::error_already_set();
                return answer.is_none() || PyObject_IsTrue(answer.ptr()) == 1;
            } catch (...) {
                // Stored rather than thrown through the engine; returning false asks the engine to
                // cancel.
                raised = std::current_exception();
                return false;
            }
        };
    } else if (onMainThread) {
        report = [&raised](double, const char*) {
            py::gil_scoped_acquire lock;
            if (PyErr_CheckSignals() == 0)
                return true;
            // Built while the lock is held, because error_already_set fetches the pending Python
            // error from the interpreter.
            raised = std::make_exception_ptr(py::error_already_set());
            return false;
        };
    }
    // Declared outside the block so that the planet outlives the unlocked stretch; it is filled in
    // place there.
    std::optional<geoweave::Planet> planet;
    {
        // Until this block ends no Python object may be touched, except in the callbacks, which
        // take the lock back themselves.
        py::gil_scoped_release unlocked;
        try {
            planet.emplace(geoweave::generate(settings, report));
        } catch (const geoweave::CancelledError&) {
            // With raised set, the cancellation is just the engine's answer to a stored exception,
            // so it is dropped in favour of that one. Otherwise the callback returned False, and
            // the error goes on to become Python's Cancelled.
            if (!raised)
                throw;
        }
    }
    // Checked after a normal return too, so an exception from a report the engine did not act on
    // still reaches the caller.
    if (raised)
        std::rethrow_exception(raised);
    return *planet;
}

} // namespace

PYBIND11_MODULE(_core, module)
{
    module.doc() = "The compiled part of geoweave; use the geoweave module itself.";
    // The same kind of number as PyThread_get_thread_ident returns, so generate can compare the
    // two. Asking threading gives the right thread even when another one imports the module.
    mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    // Static because the translator below captures nothing and runs long after this function has
    // returned.
    static py::exception<geoweave::CancelledError> cancelled(module, "Cancelled");
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const geoweave::SettingError& e) {
            std::string message = e.what();
            const std::string name = pythonName(e.setting());
            // True when the message starts with the setting's name: "shareCap must be..." becomes
            // "share_cap must be...". A message that starts otherwise gets the name put in front,
            // as "share_cap: ...".
            if (message.rfind(e.setting(), 0) == 0)
                message = name + message.substr(e.setting().size());
            else
                message = name + ": " + message;
            PyErr_SetString(PyExc_ValueError, message.c_str());
        } catch (const geoweave::OutOfMemoryError& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        } catch (const geoweave::CancelledError& e) {
            cancelled(e.what());
        } catch (const geoweave::WriteError& e) {
            // OSError(errno, strerror, filename) as Python's own calls raise
            // it, which picks the subclass (NotADirectoryError, ...); with no
            // errno, the library's message and the file as its filename.
            const py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
            py::object raised;
            if (e.errorNumber() != 0) {
                raised = type(e.errorNumber(), e.reason(), e.path());
            } else {
                raised = type(e.what());
                // OSError built from a single argument leaves filename as None, so it is set by
                // hand.
                raised.attr("filename") = e.path();
            }
            // The type is read from the object, since calling OSError with an errno may return a
            // subclass: ENOENT gives FileNotFoundError.
            PyErr_SetObject(py::type::of(raised).ptr(), raised.ptr());
        } catch (const geoweave::Error& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
        }
    });

    module.def("version", &geoweave::version);
    module.def("format_names", &geoweave::formatNames);
    module.def("default_formats", &geoweave::defaultFormats);
    module.def("layer_info", [] {
        py::list infos;
        for (const geoweave::LayerInfo& info : geoweave::Planet::layerInfo())
            infos.append(py::make_tuple(info.name, info.unit, info.description));
        return infos;
    });
    // No argument has a default here, so a caller passes all twelve, with None for progress when
    // there is no callback.
    module.def("generate", &generate, py::arg("seed"), py::arg("width"), py::arg("zoom"), py::arg("land"),
        py::arg("rivers"), py::arg("turns"), py::arg("ratio"), py::arg("share_cap"), py::arg("altitude_shading"),
        py::arg("variant"), py::arg("relief"), py::arg("progress"));

    // No constructor is bound, so Python code gets a Planet from generate and cannot make an empty
    // one.
    py::class_<geoweave::Planet>(module, "Planet")
        .def("statistics", &statisticsOf)
        .def("settings", &settingsOf)
        .def(
            "layers",
            [](const geoweave::Planet& planet, int width, int height) {
                std::vector<geoweave::Raster> rasters;
                {
                    py::gil_scoped_release unlocked;
                    rasters = planet.layers(width, height);
                }
                py::dict layers;
                // Rows come first in the shape, so a layer asked for at width 200 and height 100
                // is indexed [y, x] with shape (100, 200).
                for (const geoweave::Raster& raster : rasters)
                    layers[py::str(raster.info.name)] = arrayOf(raster.values, {raster.height, raster.width});
                return layers;
            },
            py::arg("width"), py::arg("height"))
        .def(
            "heightmap",
            [](const geoweave::Planet& planet, int width, int height) {
                geoweave::Heightmap heights;
                {
                    py::gil_scoped_release unlocked;
                    heights = planet.heightmap(width, height);
                }
                return py::make_tuple(
                    arrayOf(heights.samples, {heights.height, heights.width}), heights.seaLevelSample);
            },
            py::arg("width"), py::arg("height"))
        .def("rivers_geojson",
            [](const geoweave::Planet& planet) {
                // The lock may stay released through the return: pybind11 converts the result to a
                // Python object after the lambda has ended and the lock is held again.
                py::gil_scoped_release unlocked;
                return planet.riversGeoJson();
            })
        .def("river_segments",
            [](const geoweave::Planet& planet) {
                const std::vector<geoweave::RiverSegment> segments = planet.riverSegments();
                // One row of six per segment; a planet without rivers gives an empty 0 x 6 array,
                // which still has its columns.
                py::array_t<double> array({static_cast<py::ssize_t>(segments.size()), py::ssize_t{6}});
                double* out = array.mutable_data();
                for (const geoweave::RiverSegment& s : segments) {
                    const double row[6]
                        = {s.fromLongitude, s.fromLatitude, s.toLongitude, s.toLatitude, s.fromFlow, s.toFlow};
                    // copy returns the position after the last value written, so the rows follow
                    // one another: the third segment fills elements 12 to 17.
                    out = std::copy(row, row + 6, out);
                }
                return array;
            })
        .def(
            "map",
            [](const geoweave::Planet& planet, const std::string& kind, const std::string& projection,
                const std::optional<std::vector<double>>& bounds, int width, int threads) {
                geoweave::MapOptions options;
                // kindNamed and boundsOf run before the lock is released, so a bad name or a wrong
                // count of bounds fails before any drawing starts.
                options.kind = kindNamed(kind);
                options.projection = projection;
                options.bounds = boundsOf(bounds);
                options.width = width;
                options.threads = threads;
                geoweave::Picture picture;
                {
                    py::gil_scoped_release unlocked;
                    picture = planet.map(options);
                }
                // Four bytes or values per pixel, in the last dimension: a 100 x 50 picture
                // becomes shape (50, 100, 4), 20000 elements.
                return arrayOf(picture.rgba, {picture.height, picture.width, 4});
            },
            py::arg("kind"), py::arg("projection"), py::arg("bounds"), py::arg("width"), py::arg("threads"))
        .def(
            "write",
            [](const geoweave::Planet& planet, const std::string& folder, const std::vector<std::string>& formats,
                const std::string& projection, const std::optional<std::vector<double>>& bounds) {
                const std::optional<geoweave::Bounds> region = boundsOf(bounds);
                // The folder, formats and region are C++ values by now, so writing needs nothing
                // from the interpreter.
                py::gil_scoped_release unlocked;
                return planet.write(folder, formats, projection, region);
            },
            py::arg("folder"), py::arg("formats"), py::arg("projection"), py::arg("bounds"));
}
