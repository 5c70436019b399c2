#pragma once
// One small planet run with every writer, made once per test program and
// shared read-only by its tests.
#include <memory>

#include "PlanetRun.h"
#include "Writers.h"
#include "render/TempFolder.h"

struct SmallRun {
    static constexpr int Width = 64; // pixels; height 32
    TempFolder folder;
    std::unique_ptr<PlanetRun> run;
    RunOutcome outcome;

    SmallRun()
    {
        RunRequest request;
        request.map.mapWidth = Width;
        request.map.mapHeight = Width / 2;
        request.folder = folder.path;
        request.writers = writersFor({OutputFormat::Png, OutputFormat::Bmp, OutputFormat::Heightmap,
            OutputFormat::GeoTiff, OutputFormat::GeoJson, OutputFormat::Json});
        run = std::make_unique<PlanetRun>(request);
        outcome = run->execute();
    }

    static const SmallRun& shared()
    {
        static const SmallRun instance;
        return instance;
    }
    std::string file(const std::string& name) const { return folder.file(name); }
};
