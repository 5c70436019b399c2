#pragma once
// planet.json: the sidecar that says what the run made and how to read it:
// program version, settings and seed, the statistics of the finished planet,
// the coordinates of the lattice, every file's format, units and scale, and
// the formats (as --formats names them) whose files the run wrote.
#include "OutputWriter.h"

class PlanetJsonWriter : public OutputWriter {
public:
    std::string fileName() const override { return "planet.json"; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const override;

    // The document itself.
    static nlohmann::ordered_json document(const RunProducts& products);
    // Its "settings": the seed and every setting the planet and maps were made from.
    static nlohmann::ordered_json settings(const RunProducts& products);
};
