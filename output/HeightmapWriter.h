#pragma once
// The 16-bit greyscale heightmap of the longitude/latitude lattice.
//
// Sample = round(65535 * (elevation - elevationLow) / (elevationHigh -
// elevationLow)), clamped to 0..65535: 0 is the planet's lowest rock, 65535
// its highest, linear in between. Example: low -0.2, high 0.8, sea level 0.3
// give the sea level the sample round(65535 * 0.5) = 32768. A planet with no
// relief at all (low = high) is 0 everywhere.
#include <cstdint>

#include "OutputWriter.h"

// The sample of an elevation on the planet's scale.
std::uint16_t heightmapSample(float elevation, float elevationLow, float elevationHigh);

class HeightmapWriter : public OutputWriter {
public:
    std::string fileName() const override { return "heightmap.png"; }
    bool needsLayers() const override { return true; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const override;
    int helperThreads(const MapRequest& request, const WritingPlan& plan) const override;
};
