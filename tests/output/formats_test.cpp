// The one list of output formats: each name finds its format, each format's
// writers write exactly the files the list names, and planet.json names the
// formats whose files a run wrote.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Writers.h"
#include "output/SmallRun.h"

namespace {

nlohmann::ordered_json readOrderedJson(const std::string& path)
{
    std::ifstream in(path);
    return nlohmann::ordered_json::parse(in);
}

TEST(FormatListTest, EveryFormatsWritersWriteTheFilesItNames)
{
    for (const FormatInfo& format : OutputFormats) {
        SCOPED_TRACE(format.name);
        EXPECT_EQ(formatNamed(format.name), format.format);
        EXPECT_EQ(&formatInfo(format.format), &format);
        std::vector<std::string> named;
        for (const char* file : format.files)
            if (file)
                named.emplace_back(file);
        std::vector<std::string> written;
        for (const auto& writer : writersFor({format.format}))
            written.push_back(writer->fileName());
        EXPECT_EQ(written, named);
    }
    EXPECT_EQ(formatNamed("gif"), std::nullopt);
    EXPECT_EQ(formatNamed("PNG"), std::nullopt);
    EXPECT_EQ(formatNames(", "), "png, bmp, heightmap, geotiff, geojson, html, json");
    EXPECT_EQ(defaultFormatList(), "png,heightmap,geotiff,geojson,html,json");
}

TEST(FormatListTest, PlanetJsonNamesTheFormatsWhoseFilesTheRunWrote)
{
    const SmallRun& run = SmallRun::shared();
    ASSERT_TRUE(run.outcome) << run.outcome.message;
    const nlohmann::ordered_json formats = readOrderedJson(run.file("planet.json"))["formats"];
    std::vector<std::string> names;
    for (const auto& [name, format] : formats.items())
        names.push_back(name);
    // The small run writes every format but the page.
    EXPECT_EQ(names, (std::vector<std::string>{"png", "bmp", "heightmap", "geotiff", "geojson", "json"}));
    EXPECT_EQ(formats["png"]["files"], nlohmann::ordered_json({"ground.png", "composite.png"}));
    EXPECT_EQ(formats["geotiff"]["label"], "Data layers, GeoTIFF (layers.tif)");

    // A format is named only when all of its files are there.
    const nlohmann::ordered_json some = {{"ground.png", {}}, {"planet.json", {}}};
    EXPECT_EQ(formatsDescribed(some).size(), 1u);
    EXPECT_TRUE(formatsDescribed(some).contains("json"));
}

} // namespace
