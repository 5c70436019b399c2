#pragma once
// Lookup tables of the sweeps over every distinct point, and the neighbours.
//
// Built from a planet's geometry by whoever runs a generation (the driver,
// Planet::generate) and handed to the stages; the planet itself knows
// nothing of them. They hold:
//   - the distinct-point walk, the copies of every edge point and, for each
//     record, the walk position of the point it holds, as plain integer
//     tables, so the hot loops never recompute copiesOf or record numbers;
//   - each point's neighbours and move fractions, written once by stage 0
//     (the records hold only the nine values, SurfacePoint.h);
//   - the climate turns' working tables, made by the climate set-up.
// A point is named by one int, its reference:
//   ref >= 0   an interior point, stored only in record ref;
//   ref <  0   an edge point, whose copies are edgeCopies[-1 - ref].
// Example with N = 5: slot (0, 2, 2) is interior, reference 2*5 + 2 = 12;
// slot (0, 0, 0) is the first edge point of the walk, reference -1, and
// edgeCopies[0] lists the records of its three copies (vertex 1).
#include <cstdint>

#include "LargeBlock.h"
#include "Planet.h"

struct EdgeCopies {
    int owner = 0;       // record of the slot the walk yields for the point
    int count = 0;       // 2, 3 or 5
    int records[5] = {}; // record number of every copy, in copiesOf order
};

struct GridTables {
    GridTables() = default;
    // No tables yet; every table takes its blocks from blocks (null: from
    // the system).
    explicit GridTables(LargeBlockStore* blocks);
    // The walk's tables of the planet's grid (build).
    explicit GridTables(const Planet& planet) { build(planet); }
    GridTables(GridTables&&) = default;
    GridTables& operator=(GridTables&&) = default;

    // Makes the walk's tables for the planet's grid, dropping everything
    // else, in blocks from the planet's store; throws std::bad_alloc when
    // memory runs out.
    void build(const Planet& planet);
    // The store the tables take their blocks from, for a stage's own
    // working tables.
    LargeBlockStore* blocks() const { return walk.get_allocator().store; }
    bool isBuiltFor(const Planet& planet) const { return gridSize != 0 && gridSize == planet.gridSize; }

    int gridSize = 0;                      // N these tables were built for
    LargePageTable<int> walk;              // reference of each distinct point, walk order
    LargeTable<EdgeCopies> edgeCopies;     // indexed by -1 - reference
    LargePageTable<int> walkIndexOfRecord; // walk position of the point each record holds

    // Neighbours, written by stage 0 (prestoreNeighbours). A slot two or
    // more steps inside its diamond's edges (x and y in 2..N-3) is an inner
    // slot: its six lattice neighbours (x, y+1), (x+1, y+1), (x+1, y),
    // (x, y-1), (x-1, y-1), (x-1, y) are all interior, so their records lie
    // at fixed distances and no table is needed. Every other slot, the ring
    // along the edges (8N - 16 slots a diamond, for N >= 5), has its list in
    // ringLinks, each neighbour named by the record of its owning slot (all
    // copies hold the same record, and the turns keep only the owning one
    // current). Every copy of an edge point has the same list. Example with
    // N = 5: only (d, 2, 2) is inner; row 2 has the ring slots x = 0, 1, 3, 4.
    struct RingLinks {
        int neighbour[6]; // owning records in neighboursOf order; -1 past the last neighbour

        int count() const
        {
            int n = 0;
            while (n < 6 && neighbour[n] >= 0)
                ++n;
            return n;
        }
    };
    LargeTable<RingLinks> ringLinks;
    LargeTable<int> ringRowStart; // per diamond * N + row: ringLinks index of the row's first ring slot
    // The move fractions of every point, per walk position, in the order of
    // its neighbours, summing to 1; zero past the last neighbour. Single
    // precision, as stage 0 computes them.
    struct Fractions {
        float of[6];
    };
    LargePageTable<Fractions> fractions;
    bool neighboursStored = false; // stage 0 has filled the three tables above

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
    // Ring slots of a grid of size N, all diamonds.
    static std::int64_t ringSlotCount(std::int64_t gridSize);

    // The stored neighbours of the point a record holds, as the records of
    // their owning slots; returns their number (5 or 6).
    int neighbourRecordsOf(int record, int out[6]) const;
    // Its move fractions, in the same order.
    const float* moveFractionsOf(int record) const
    {
        return fractions[static_cast<size_t>(walkIndexOfRecord[static_cast<size_t>(record)])].of;
    }

    int referenceOf(int record) const
    {
        return walk[static_cast<size_t>(walkIndexOfRecord[static_cast<size_t>(record)])];
    }
    // The record of the point's owning slot, the one the walk yields.
    int recordOf(int ref) const { return ref >= 0 ? ref : edgeCopies[static_cast<size_t>(-1 - ref)].owner; }
    int ownerOfRecord(int record) const { return recordOf(referenceOf(record)); }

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

    // The climate turns' view of every point, per record: the fields a turn
    // reads or writes, packed, so that a turn touches one 32-byte entry per
    // point, never split between two cache lines. Indexed like the records,
    // so that a point's neighbours sit at fixed distances from it (above).
    // Gathered from the records by the climate set-up; only the owning
    // slot's entry of an edge point is kept current by the turns, and
    // scatterClimate copies it to every copy's record.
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
    FilledLargePageTable<ClimatePoint> climate; // gatherClimate writes every entry

    // The water pass's view of the iteration list, in the list's order, one
    // int an entry: an inner point's owning record (its neighbours lie at the
    // fixed distances), or -1 - i for a ring point whose owning record and
    // neighbours' records are ringEntries[i].
    struct IterationEntry {
        int self;
        int neighbour[6]; // -1 past the last neighbour
    };
    LargePageTable<int> iteration;
    LargeTable<IterationEntry> ringEntries;
    const int* iterationSource = nullptr; // the list the entries were made for
    int iterationCount = -1;

    // Reads the climate fields of every record into climate.
    void gatherClimate(const Planet& planet);
    // Writes the fields a turn changes from climate into every record, each
    // copy of an edge point from its owning slot's entry.
    void scatterClimate(Planet& planet) const;
    // Gives back the turns' tables and the neighbours once the last turn is
    // done; nothing after the turns reads them.
    void releaseClimate();
};

// Bytes the driver's tables hold at their peak for a grid of size N, on top
// of the records, with bytesDuringTurns more held by a front end while the
// turns run (frames) and bytesAfterGeneration more once the generation is
// done (maps): the largest of the moments below. Each table is counted at
// its exact size and whole pages, so this is what a run holds in large
// blocks.
double generationTableBytes(std::int64_t gridSize, double bytesDuringTurns, double bytesAfterGeneration);
