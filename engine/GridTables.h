#pragma once
// Lookup tables for the sweeps over every distinct point.
//
// The distinct-point walk, the copies of every edge point and, for the
// climate turns, each point's stored neighbours are turned once into plain
// integer tables, so the hot loops never recompute copiesOf or record numbers.
// A point is named by one int, its reference:
//   ref >= 0   an interior point, stored only in record ref;
//   ref <  0   an edge point, whose copies are edgeCopies[-1 - ref].
// Example with N = 5: slot (0, 2, 2) is interior, reference 2*5 + 2 = 12;
// slot (0, 0, 0) is the first edge point of the walk, reference -1, and
// edgeCopies[0] lists the records of its three copies (vertex 1).
#include <cstdint>
#include <memory>
#include <vector>

#include "LargeBlock.h"
#include "Planet.h"

struct EdgeCopies {
    int owner = 0;       // record of the slot the walk yields for the point
    int count = 0;       // 2, 3 or 5
    int records[5] = {}; // record number of every copy, in copiesOf order
};

struct GridTables {
    int gridSize = 0;                   // N these tables were built for
    LargeTable<int> walk;               // reference of each distinct point, walk order
    std::vector<EdgeCopies> edgeCopies; // indexed by -1 - reference
    LargeTable<int> walkIndexOfRecord;  // walk position of the point each record holds

    // The tables of the turns hold plain entries, filled whole by the
    // climate set-up (see LargeBlockAllocator).
    //
    // The climate turns' view of every point, per record: the fields a turn
    // reads or writes, packed, so that a turn touches one small entry per
    // point instead of two cache lines of a 136-byte record. Indexed like the
    // records, so that a point's neighbours sit at fixed distances from it
    // (below). Gathered from the records by the climate set-up; only the
    // owning slot's entry of an edge point is kept current by the turns, and
    // writeBack copies it to every copy's record.
    struct ClimatePoint {
        float elevation;        // as in SurfacePoint; constant during the turns
        float temperature;      // degrees; constant during the turns
        float moisture;         // 0..1
        float incomingMoisture; // 0..1
        float rainfall;         // moisture units
        float waterDepth;       // elevation units
        float waterFlow;        // elevation units moved this turn
        float soil;             // 0..0.05
    };
    LargeTable<ClimatePoint> climate;

    // The stored move fractions of every point, per walk position: the air
    // pass reads them in walk order. Zero past the last neighbour.
    struct Fractions {
        float of[6];
    };
    LargeTable<Fractions> fractions;

    // Neighbours. A slot two or more steps inside its diamond's edges (x and
    // y in 2..N-3) is an inner slot: stage 0 stores the six lattice
    // neighbours (x, y+1), (x+1, y+1), (x+1, y), (x, y-1), (x-1, y-1),
    // (x-1, y), all interior, so their records lie at these fixed distances
    // and no table is needed. Every other slot, the ring along the edges
    // (8N - 16 slots a diamond, for N >= 5), has its stored list in ringLinks
    // as the records of the neighbours' owning slots. Example with N = 5:
    // only (d, 2, 2) is inner; row 2 has the ring slots x = 0, 1, 3, 4.
    struct RingLinks {
        int neighbour[6]; // owning records; -1 past the last neighbour

        int count() const
        {
            int n = 0;
            while (n < 6 && neighbour[n] >= 0)
                ++n;
            return n;
        }
    };
    // The water pass's view of the iteration list, in the list's order, one
    // int an entry: an inner point's owning record (its neighbours lie at the
    // fixed distances), or -1 - i for a ring point whose owning record and
    // neighbours' records are ringEntries[i].
    struct IterationEntry {
        int self;
        int neighbour[6]; // -1 past the last neighbour
    };
    LargeTable<int> iteration;
    std::vector<IterationEntry> ringEntries;
    const int* iterationSource = nullptr; // the list the entries were made for
    int iterationCount = -1;
    std::vector<RingLinks> ringLinks;
    std::vector<int> ringRowStart; // per diamond * N + row: ringLinks index of the row's first ring slot
    bool linksLoaded = false;

    bool isInner(int x, int y) const { return x >= 2 && y >= 2 && x <= gridSize - 3 && y <= gridSize - 3; }
    // Record distance of an inner slot's neighbour k, in stored order.
    int innerOffset(int k) const
    {
        const int n = gridSize;
        const int offsets[6] = {n, n + 1, 1, -n, -n - 1, -1};
        return offsets[k];
    }
    // The ringLinks entry of a ring slot.
    size_t ringIndex(int diamond, int x, int y) const
    {
        const int row = diamond * gridSize + y;
        const bool wholeRow = y < 2 || y > gridSize - 3;
        const int column = wholeRow ? x : (x < 2 ? x : x - (gridSize - 4));
        return static_cast<size_t>(ringRowStart[static_cast<size_t>(row)] + column);
    }

    int referenceOf(int record) const
    {
        return walk[static_cast<size_t>(walkIndexOfRecord[static_cast<size_t>(record)])];
    }
    // The record of the point's owning slot, the one the walk yields.
    int recordOf(int ref) const { return ref >= 0 ? ref : edgeCopies[static_cast<size_t>(-1 - ref)].owner; }

    // Calls write(record) for every record of the point.
    template <typename Write> void forEachCopy(int ref, Write write) const
    {
        if (ref >= 0) {
            write(ref);
            return;
        }
        const EdgeCopies& copies = edgeCopies[static_cast<size_t>(-1 - ref)];
        for (int i = 0; i < copies.count; ++i)
            write(copies.records[i]);
    }

    // Map coordinates of every record's slot (latLonOf of that very slot),
    // worked out on first use: stage 0 needs each point's and its
    // neighbours', the temperatures each point's latitude.
    LargeTable<LatLon> latLonOfRecord;
    const LargeTable<LatLon>& recordLatLons(const Planet& planet);

    // Reads the stored neighbour lists of the ring slots and the move
    // fractions of every point (ringLinks, fractions).
    void loadNeighbourLinks(const Planet& planet);
    // Reads the climate fields of every record into climate.
    void gatherClimate(const Planet& planet);
    // Writes the fields a turn changes from climate into every record, each
    // copy of an edge point from its owning slot's entry.
    void scatterClimate(Planet& planet) const;
    // Gives back the memory of the turns' tables; a later turn builds them
    // again from the records.
    void releaseClimate();
};

// Bytes the tables and the stages' working arrays hold at their peak for a
// grid of size N, on top of the records: the tables every stage shares, plus
// the larger of stage 0's geometry and the climate's tables with the
// iteration list. Each array is sized exactly, so this is what a run holds.
double gridTableBytesAtPeak(std::int64_t gridSize);
// Bytes of those held while the turns run (a front end may draw frames then).
double gridTableBytesDuringTurns(std::int64_t gridSize);
// Bytes of those still held once the turns are done and their tables are
// given back (the rivers and a renderer run then).
double gridTableBytesAfterTurns(std::int64_t gridSize);
// Bytes of those still held once the generation is done: the driver gives
// the shared tables back after the rivers, so a renderer has only the
// iteration list beside the records.
double gridTableBytesAfterGeneration(std::int64_t gridSize);

// The tables of this planet's grid, built on first use and rebuilt when the
// grid size changed since.
GridTables& gridTablesFor(Planet& planet);
