#pragma once
// One output file of a run. A writer says what it needs drawn (colour maps,
// data layers), writes its file to the path it is given and describes the
// file's units and scales for planet.json. The run service decides where the
// file goes (a staging folder, or a temporary name, put in place when
// complete), so a writer never worries about partial files. What a writer
// throws counts as its file's failure.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FinishedPlanet.h"
#include "LargeBlock.h"
#include "MapRequest.h"

class DataLayers;

// A writer's reason when the system gave none.
inline constexpr const char* UnknownWriteReason = "write failed";
class Projection;
struct MapImages;

// The bytes of one encoded file that two writers hold, made by whichever
// asks first while the other waits (two writers may run at once), then kept
// for the rest of the writing.
class SharedBytes {
public:
    using Bytes = LargeTable<std::uint8_t>;

    // The bytes, encoded by encode on the first call into an empty table
    // with room for capacity bytes, taken at once as one block so that the
    // memory figures can count it; null with encode's reason when it failed
    // (and on every later call).
    const Bytes* get(
        std::size_t capacity, const std::function<bool(Bytes& bytes, std::string& reason)>& encode, std::string& reason)
    {
        std::call_once(once, [&] {
            bytes.reserve(capacity);
            made = encode(bytes, failure);
        });
        if (made)
            return &bytes;
        reason = failure;
        return nullptr;
    }

private:
    std::once_flag once;
    Bytes bytes;
    std::string failure;
    bool made = false;
};

// Everything a run has made by the time its files are written.
struct RunProducts {
    const MapRequest& request;
    const FinishedPlanet& planet;
    const PlanetParams& params;         // planet.params(): statistics, river list, river thresholds
    const Projection& projection;       // of the colour maps, made from request.projection
    const MapImages* maps = nullptr;    // colour maps in the chosen projection; null when no writer needs them
    const DataLayers* layers = nullptr; // longitude/latitude lattice; null when no writer needs it
    nlohmann::ordered_json files;       // description() of every writer of the run, by file name
    // The built-in equirectangular maps at the request's size: maps itself
    // when the colour maps are those, drawn apart otherwise; null when no
    // writer needs them.
    const MapImages* equirectangularMaps = nullptr;
    // ground.png's bytes, which the page embeds as they are: null when they
    // are encoded for each file apart (fewer than two writers share them).
    SharedBytes* groundPng = nullptr;
    int threads = 0; // encoding threads, 0 = every core; the files are the same for any count
};

// How a run's files are written, for the writers' memory figures.
struct WritingPlan {
    int colourMapHeight = 0; // rows of the colour maps
    bool projected = false;  // the colour maps are in a projection other than the built-in one (and have alpha)
    int threads = 0;         // encoding threads, 0 = every core
};

class OutputWriter {
public:
    virtual ~OutputWriter() = default;

    // The file's name inside the output folder.
    virtual std::string fileName() const = 0;
    virtual bool needsMaps() const { return false; }
    virtual bool needsLayers() const { return false; }
    // The built-in equirectangular maps at the request's size
    // (RunProducts::equirectangularMaps), whatever the colour maps' projection.
    virtual bool needsEquirectangularMaps() const { return false; }
    // Whether the file holds ground.png's bytes (RunProducts::groundPng).
    virtual bool sharesGroundPng() const { return false; }

    // Writes the whole file at path. On failure returns false with a short
    // reason, the system's where there is one ("No space left on device"),
    // and may leave a partial file, which the caller removes.
    virtual bool write(const std::string& path, const RunProducts& products, std::string& reason) const = 0;

    // Format, units and scales of the file, for planet.json.
    virtual nlohmann::ordered_json description(const RunProducts& products) const = 0;

    // Bytes the writer holds of its own while it writes the file for this
    // request as planned: encoder state, row buffers, documents. The maps
    // and layers it reads are not counted.
    virtual double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const = 0;

    // Helper threads the writer starts at most at once, beside the thread
    // that writes, for this request as planned: the run counts their stacks.
    virtual int helperThreads(const MapRequest& /*request*/, const WritingPlan& /*plan*/) const { return 0; }
};
