#pragma once
// The rivers of a finished planet, made of the rivers stage's segments.
//
// The engine records one straight segment from every river point to its
// lowest neighbour, in walk order (PlanetParams::riverList), and nothing
// more. A river here is a chain of those segments, each ending where the
// next begins, defined as follows:
//   - A segment whose two ends both lie below sea level (rock elevation
//     under the planet's seaLevel) belongs to no river: it is water running
//     along a coast, in the shallow sea. Such segments are left out and
//     counted. (Every other segment starts at or above sea level, since a
//     segment never runs uphill.)
//   - The segments that are kept form a tree network: every point has at
//     most one segment leaving it. A segment flows into the kept segment that
//     starts where it ends, if there is one.
//   - Strahler order: a segment into which nothing flows has order 1; where
//     branches meet, the segment below takes the highest order among them,
//     plus one when two or more share that highest order.
//   - At a confluence the river goes on up the branch of the highest order;
//     among equal orders the one with the larger flow just above the
//     confluence (the flow of its last river point), then the one whose
//     segment the engine listed first. Every other branch ends there, and
//     is a tributary of the river it joins.
//   - So a river runs from a source (a segment into which nothing flows)
//     down to where it ends: a confluence, or a mouth where no kept segment
//     goes on. The mouth is the sea when that last point lies below sea
//     level (open sea or the coastal water whose segments were left out), a
//     lake when it holds standing water above sea level, and a sink
//     otherwise: dry land where the flow falls below the river threshold, a
//     pit, or a flat loop (below). A tributary's mouth is that of the river
//     it joins, followed down to the end.
//   - A flat loop (points of equal elevation that each run to the next, back
//     to the first) has no way out. The loop is cut before its segment that
//     the engine listed first: the segment leading into it ends its river,
//     at a sink.
//   - Rivers are numbered 1 up in the engine's order of their first segment.
//     River ids start at 1 so that no id is 0, which some GIS formats make
//     of a missing value.
// Worked example: segments a->b, c->b, b->d and d->sea, a and c sources of
// order 1. At b two order-1 branches meet: b->d and d->sea have order 2.
// The river from a (listed first, given equal flows) runs a, b, d, sea and
// has order 2; the one from c ends at b, a tributary of it, order 1.
//
// Everything is held in two flat per-segment arrays; nothing is allocated
// per point or per river, and the result does not depend on any thread
// count.
#include <cstdint>
#include <string>

#include "FinishedPlanet.h"
#include "LargeBlock.h"

enum class RiverMouth : std::uint8_t { Sea, Lake, Sink };

// The mouth's name in files: "sea", "lake" or "sink".
const char* mouthName(RiverMouth mouth);

class RiverNetwork {
public:
    // Names both ends of every segment of the planet's river list by
    // walking its values with the rivers stage's rule, then links the
    // segments. False with a reason when memory runs out or when the list is
    // not the one the values give (a list made from another planet). A
    // planet without rivers gives an empty network.
    bool build(const FinishedPlanet& planet, std::string& reason);

    int segmentCount() const { return static_cast<int>(links.size()); } // the engine's, left-out ones included
    int leftOutCount() const { return leftOut; }
    int riverCount() const { return rivers; }

    // Segments are numbered as in the river list: segment k is entries 2k
    // and 2k + 1.
    bool isLeftOut(int segment) const { return link(segment).flags & LeftOut; }
    // The first segment of a river: kept, and nothing flows into it.
    bool isSource(int segment) const { return !isLeftOut(segment) && link(segment).upstream < 0; }
    // The kept segment this one flows into, or -1 at a mouth (and for a
    // left-out segment).
    int downstreamOf(int segment) const { return link(segment).down; }
    // The next segment of the same river, or -1 where the river ends.
    int nextOnRiver(int segment) const
    {
        const int down = link(segment).down;
        return down >= 0 && link(down).upstream == segment ? down : -1;
    }
    int riverOf(int segment) const { return link(segment).river; } // 1 up; 0 for a left-out segment
    int orderOf(int segment) const { return link(segment).order; } // Strahler, 1 up; 0 for a left-out segment
    RiverMouth mouthOf(int segment) const { return static_cast<RiverMouth>(link(segment).mouth); }

    // Bytes build holds for a river list of this many segments.
    static double bytesNeeded(double segments);

private:
    enum Flag : std::uint8_t {
        LeftOut = 1,          // both ends below sea level
        EndBelowSea = 2,      // the end's rock lies below sea level
        EndStandingWater = 4, // the end holds standing water
    };
    // One segment; 28 bytes.
    struct Link {
        int start;             // record of the owning slot of the river point
        int end;               // record of the owning slot of its lowest neighbour
        int down;              // kept segment starting at end; -1 when none (or cut off a flat loop)
        int upstream;          // the branch the river goes on up at start; -1 when nothing flows in
        int river;             // river id, 1 up; while linking: branches not yet ordered
        std::uint8_t order;    // Strahler order; 0 until known
        std::uint8_t topOrder; // highest order of the branches flowing in, so far
        std::uint8_t topCount; // branches of that order, counted up to 2
        std::uint8_t flags;    // Flag bits
        std::uint8_t mouth;    // RiverMouth: where the water of this segment ends up
    };

    const Link& link(int segment) const { return links[static_cast<std::size_t>(segment)]; }
    bool nameEnds(const FinishedPlanet& planet, std::string& reason);
    void linkDownstream();
    void orderBranches(const GrowList<RiverVertex>& list);
    void settle(int segment, const GrowList<RiverVertex>& list);
    void cutFlatLoop(int segment);
    void findMouths();
    void nameRivers();

    LargeTable<Link> links;
    LargeTable<int> settled; // kept segments in the order their order became known, upstream first
    int leftOut = 0;
    int rivers = 0;
};
