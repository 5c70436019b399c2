// Makes a small planet, prints its figures and the range of its elevation
// layer, draws a Mollweide map into a PPM picture and writes the PNG maps
// and planet.json, all through the installed library.
//
//     planet_summary FOLDER [SEED]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <geoweave/geoweave.h>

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
    if (argc > 2)
        settings.seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));

    try {
        int shown = -1;
        const geoweave::Planet planet = geoweave::generate(settings, [&shown](double fraction, const char*) {
            const int percent = static_cast<int>(fraction * 100.0);
            if (percent / 25 != shown / 25)
                std::printf("generating: %d%%\n", percent);
            shown = percent;
            return true; // false would cancel
        });

        const geoweave::Statistics figures = planet.statistics();
        std::printf("geoweave %s, seed %u: %lld points, sea level %f, %d river segments\n", geoweave::version(),
            settings.seed, static_cast<long long>(figures.pointCount), figures.seaLevel, figures.riverSegments);

        const geoweave::Raster elevation = planet.layer("elevation");
        const auto [low, high] = std::minmax_element(elevation.values.begin(), elevation.values.end());
        std::printf("%s on a %d x %d lattice: %f to %f %s\n", elevation.info.name.c_str(), elevation.width,
            elevation.height, *low, *high, elevation.info.unit.c_str());

        geoweave::MapOptions mollweide;
        mollweide.projection = "mollweide";
        mollweide.width = 400;
        const geoweave::Picture map = planet.map(mollweide);
        const std::string picture = folder + "/mollweide.ppm";
        std::filesystem::create_directories(folder);
        if (std::FILE* file = std::fopen(picture.c_str(), "wb")) {
            std::fprintf(file, "P6\n%d %d\n255\n", map.width, map.height);
            for (std::size_t pixel = 0; pixel < map.rgba.size(); pixel += 4)
                std::fwrite(&map.rgba[pixel], 1, 3, file);
            std::fclose(file);
        }

        for (const std::string& path : planet.write(folder, {"png", "json"}))
            std::printf("wrote %s\n", path.c_str());
    } catch (const geoweave::SettingError& error) {
        std::fprintf(stderr, "bad setting %s: %s\n", error.setting().c_str(), error.what());
        return 1;
    } catch (const geoweave::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
