#pragma once
// One output file of a run. A writer says what it needs drawn (colour maps,
// data layers), writes its file to the path it is given and describes the
// file's units and scales for planet.json. The run service decides where the
// file goes (a staging folder, or a temporary name, put in place when
// complete), so a writer never worries about partial files. What a writer
// throws counts as its file's failure.
#include <string>

#include <nlohmann/json.hpp>

#include "FinishedPlanet.h"
#include "MapRequest.h"

class DataLayers;

// A writer's reason when the system gave none.
inline constexpr const char* UnknownWriteReason = "write failed";
class Projection;
struct MapImages;

// Everything a run has made by the time its files are written.
struct RunProducts {
    const MapRequest& request;
    const FinishedPlanet& planet;
    const PlanetParams& params;         // planet.params(): statistics, river list, river thresholds
    const Projection& projection;       // of the colour maps, made from request.projection
    const MapImages* maps = nullptr;    // colour maps in the chosen projection; null when no writer needs them
    const DataLayers* layers = nullptr; // longitude/latitude lattice; null when no writer needs it
    nlohmann::ordered_json files;       // description() of every writer of the run, by file name
};

class OutputWriter {
public:
    virtual ~OutputWriter() = default;

    // The file's name inside the output folder.
    virtual std::string fileName() const = 0;
    virtual bool needsMaps() const { return false; }
    virtual bool needsLayers() const { return false; }

    // Writes the whole file at path. On failure returns false with a short
    // reason, the system's where there is one ("No space left on device"),
    // and may leave a partial file, which the caller removes.
    virtual bool write(const std::string& path, const RunProducts& products, std::string& reason) const = 0;

    // Format, units and scales of the file, for planet.json.
    virtual nlohmann::ordered_json description(const RunProducts& products) const = 0;

    // Bytes the writer holds of its own while it writes the file for this
    // request (colour maps colourMapHeight rows high): encoder state, row
    // buffers, documents. The maps and layers it reads are not counted.
    virtual double bytesNeeded(const MapRequest& request, int colourMapHeight) const = 0;

    // Whether write() draws maps of its own for this request, sharing their
    // rows out to every core (a run counts those threads' stacks).
    virtual bool drawsMaps(const MapRequest& /*request*/) const { return false; }
};
