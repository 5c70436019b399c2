/*
 * Lists the keyword and text pairs that describe a run, with the settings taken from
 * PlanetJsonWriter.
 */
#include "PictureTexts.h"

#include "PlanetJsonWriter.h"

std::vector<std::pair<std::string, std::string>> pictureTexts(const RunProducts& products)
{
    // Invalid UTF-8 becomes U+FFFD instead of making dump throw.
    const std::string settings
        = PlanetJsonWriter::settings(products).dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    return {
        {"Software", "Geoweave"},
        {"Seed", std::to_string(products.request.seed)},
        {"Settings", settings},
    };
}
