#pragma once
// The colour maps as files: PNG for geoweave, the 24-bit bitmap for
// the two older programs (header layout from the request's variant; pixels
// off a projected map are black in it, as drawn).
#include <cstdint>
#include <string>
#include <vector>

#include "OutputWriter.h"

class Image;

// Which of the drawn pictures a writer saves.
enum class MapPicture {
    Ground,   // ground cover with relief and rivers, W x H
    Composite // the six panels, 2W x 3H
};

const Image& pictureOf(const MapImages& maps, MapPicture picture);

struct PngPicture;
// Sets png up as the picture's 8-bit RGB rows, north row first (pictures are
// stored south row first); the picture must outlive the encoding.
void describeRgbRows(PngPicture& png, const Image& image);

// ground.png's bytes, encoded once (RunProducts::groundPng) for the file and
// the page; null when the run shares none, or when the maps have alpha and
// the page draws its own (reason empty), or when the encoding failed (with
// its reason).
const SharedBytes::Bytes* sharedGroundPng(const RunProducts& products, std::string& reason);

// Bytes the shared ground.png takes: room for the largest file it can be,
// kept from its encoding to the end of the writing.
double sharedGroundPngBytes(const MapRequest& request);

// A writer of one drawn picture under one file name; the two kinds differ
// only in the file format.
class PictureWriter : public OutputWriter {
public:
    PictureWriter(MapPicture chosen, std::string name)
        : picture(chosen)
        , file(std::move(name))
    {
    }
    std::string fileName() const override { return file; }
    bool needsMaps() const override { return true; }

protected:
    MapPicture picture;
    std::string file;
};

// 8-bit RGB for the built-in equirectangular map, where every pixel lies on
// the planet; 8-bit RGBA for a map in any other projection, alpha 0 on the
// pixels off the planet (if any). Both carry the settings and seed in text
// chunks (PictureTexts.h).
class ColourPngWriter : public PictureWriter {
public:
    using PictureWriter::PictureWriter;
    bool sharesGroundPng() const override { return picture == MapPicture::Ground; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const override;
    int helperThreads(const MapRequest& request, const WritingPlan& plan) const override;
};

class BitmapWriter : public PictureWriter {
public:
    using PictureWriter::PictureWriter;
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const override;
};
