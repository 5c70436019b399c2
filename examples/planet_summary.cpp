// Makes a small planet, prints its figures and the range of its elevation
// layer, draws a Mollweide map into a PPM picture and writes the PNG maps
// and planet.json, all through the installed library.
//
//     planet_summary FOLDER [SEED]
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <geoweave/geoweave.h>

namespace {

// A seed is a whole number 0..4294967295: nothing else, no sign, no rest.
bool readSeed(const char* text, std::uint32_t& seed)
{
    // from_chars takes a range rather than a terminated string, so the end is found first.
    const char* end = text + std::strlen(text);
    // from_chars accepts no sign or leading space for an unsigned type, and reports 4294967296 as
    // out of range instead of wrapping.
    const auto [stop, failure] = std::from_chars(text, end, seed);
    // The stop test rejects trailing text: "12x" parses as 12 but stops at the x. By then seed
    // already holds 12, so callers must not use it after false.
    return failure == std::errc() && stop == end && stop != text;
}

// Writes the picture's RGB as a binary PPM; false with errno set on failure.
bool writePpm(const std::string& path, const geoweave::Picture& map)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", map.width, map.height) > 0;
    // Steps over four bytes but writes three, dropping alpha, so transparent black pixels off the
    // map come out plain black.
    for (std::size_t pixel = 0; written && pixel < map.rgba.size(); pixel += 4)
        written = std::fwrite(&map.rgba[pixel], 1, 3, file) == 3;
    // Saved before fclose, which can overwrite errno.
    const int error = errno;
    // fclose stands first so that it runs even after a failed write; it also flushes the buffer,
    // so a full disk may only show here.
    if (std::fclose(file) != 0 || !written) {
        if (!written)
            errno = error;
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for unusable arguments, 1 when the work fails and 0 on success.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: planet_summary FOLDER [SEED]\n");
        return 2;
    }
    const std::string folder = argv[1];
    geoweave::Settings settings;
    settings.width = 256;
    settings.land = 35.0;
    if (argc > 2 && !readSeed(argv[2], settings.seed)) {
        std::fprintf(stderr, "planet_summary: the seed is a whole number from 0 to 4294967295, not \"%s\"\n", argv[2]);
        return 2;
    }

    try {
        int shown = -1;
        const geoweave::Planet planet = geoweave::generate(settings, [&shown](double fraction, const char*) {
            const int percent = static_cast<int>(fraction * 100.0);
            // Integer division numbers the quarters, so a line appears only when the quarter
            // changes: 24 to 26 prints 26%, 26 to 30 prints nothing.
            if (percent / 25 != shown / 25)
                std::printf("generating: %d%%\n", percent);
            shown = percent;
            return true; // false would cancel
        });

        const geoweave::Statistics figures = planet.statistics();
        std::printf("geoweave %s, seed %u: %lld points, sea level %f, %d river segments\n", geoweave::version(),
            settings.seed, static_cast<long long>(figures.pointCount), figures.seaLevel, figures.riverSegments);

        const geoweave::Raster elevation = planet.layer("elevation");
        // These are iterators into elevation.values, so the raster must stay unchanged until they
        // are read.
        const auto [low, high] = std::minmax_element(elevation.values.begin(), elevation.values.end());
        std::printf("%s on a %d x %d lattice: %f to %f %s\n", elevation.info.name.c_str(), elevation.width,
            elevation.height, *low, *high, elevation.info.unit.c_str());

        geoweave::MapOptions mollweide;
        mollweide.projection = "mollweide";
        mollweide.width = 400;
        const geoweave::Picture map = planet.map(mollweide);
        const std::string picture = folder + "/mollweide.ppm";
        std::error_code made;
        // Must precede writePpm, since fopen creates no folders; a folder that already exists is
        // no error.
        std::filesystem::create_directories(folder, made);
        if (made) {
            std::fprintf(stderr, "planet_summary: cannot create \"%s\": %s\n", folder.c_str(), made.message().c_str());
            return 1;
        }
        // errno comes straight from writePpm, so no call that could change it belongs before the
        // message.
        if (!writePpm(picture, map)) {
            std::fprintf(stderr, "planet_summary: cannot write \"%s\": %s\n", picture.c_str(), std::strerror(errno));
            return 1;
        }

        for (const std::string& path : planet.write(folder, {"png", "json"}))
            std::printf("wrote %s\n", path.c_str());
    } catch (const geoweave::SettingError& error) {
        // This handler must stay ahead of the std::exception one, which would also match and lose
        // the setting's name.
        std::fprintf(stderr, "bad setting %s: %s\n", error.setting().c_str(), error.what());
        return 1;
    } catch (const std::exception& error) { // geoweave::Error, and memory
        std::fprintf(stderr, "planet_summary: %s\n", error.what());
        return 1;
    }
    return 0;
}
