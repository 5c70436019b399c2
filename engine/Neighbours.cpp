// Neighbour lists and eastward move fractions (stage 0).
//
// On the triangular lattice of a diamond an interior slot (x, y) has the six
// neighbours (x, y+1), (x+1, y+1), (x+1, y), (x, y-1), (x-1, y-1), (x-1, y),
// once around the point. An edge slot collects the lattice neighbours of all
// its copies, each point once, which reaches across the diamond edges; the
// twelve icosahedron vertices end up with five.
//
// The lists and fractions go into the grid's tables (GridTables.h), where
// the climate turns read them.
//
// Each neighbour then gets a weight from how far east it lies of the point:
// its direction in the local map frame (x towards increasing longitude,
// scaled by the cosine of the latitude; y towards the north pole) is
// normalised and its eastward component dot picks a weight from moveWeight.
// The weights, divided by their sum, are the move fractions: the share of the
// air leaving the point that goes to each neighbour in a climate turn.
// Worked example: a point with neighbours due east (dot 1, weight 1.0), due
// west (dot -1, 0.1) and four at 60 degrees off east or west (dot 0.5 and
// -0.5: 1.0, 1.0, 0.1, 0.1) gets fractions 1.0/3.3 = 0.303 for the three
// eastern ones and 0.1/3.3 = 0.030 for the others.
//
// Directions are single-precision triples; their lengths, dot products and
// normalising factors are worked out in double precision and rounded to
// single precision when stored.
#include <cmath>
#include <new>
#include <vector>

#include "GridTables.h"
#include "ParallelSweep.h"
#include "Stages.h"

namespace {

constexpr int LatticeDx[6] = {0, 1, 1, 0, -1, -1};
constexpr int LatticeDy[6] = {1, 1, 0, -1, -1, 0};

struct Direction {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A zero direction stays zero: two distinct grid points can share map
// coordinates next to a pole, where latLonOf puts everything within its
// pole threshold onto the pole itself (from N = 257 on).
Direction normalised(Direction d)
{
    const float length = static_cast<float>(
        std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y + static_cast<double>(d.z) * d.z));
    if (!(length > 0.0f))
        return {};
    // The factor is rounded to single precision like the length, and the
    // scaling stays in single precision: a direction right on a moveWeight
    // step (dot 0.5) falls on the same side as it would in single precision.
    const float factor = static_cast<float>(1.0 / static_cast<double>(length));
    return {d.x * factor, d.y * factor, d.z * factor};
}

float dotOf(const Direction& a, const Direction& b)
{
    return static_cast<float>(
        static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z);
}

// Due east in the local map frame.
const Direction PrevailingDirection{1.0f, 0.0f, 0.0f};

// The shrinking of a longitude step at a latitude: cos((lat - 0.5) pi).
float longitudeScale(float latFraction)
{
    return static_cast<float>(std::cos(static_cast<double>((latFraction - 0.5f) * SinglePi)));
}

// Direction from a point at (latP, lonP) to a non-pole neighbour, with the
// neighbour's longitude moved by a full turn where that brings it closer;
// c is the neighbour's longitudeScale.
Direction directionTo(LatLon from, LatLon to, float c)
{
    float lonN = to.lonFraction;
    const float lonP = from.lonFraction;
    if (lonN < lonP && std::fabs(lonN + 1.0f - lonP) < std::fabs(lonN - lonP))
        lonN = lonN + 1.0f;
    else if (lonN >= lonP && std::fabs(lonN - 1.0f - lonP) < std::fabs(lonN - lonP))
        lonN = lonN - 1.0f;
    return normalised({(lonN - lonP) * c, to.latFraction - from.latFraction, 0.0f});
}

// Map coordinates and longitude scales of every record's slot.
struct RecordGeometry {
    const LargeTable<LatLon>& latLons;
    LargeTable<float> longitudeScales;
};

// Stage 0 for one point, through its owning slot at walk position i: its
// neighbours into the ring's table (every copy's entry, for a ring slot) and
// its move fractions into fractions[i].
void storeNeighboursOf(const Planet& planet, GridTables& tables, int i, const RecordGeometry& geometry)
{
    const LargeTable<LatLon>& latLons = geometry.latLons;
    const int ref = tables.walk[static_cast<size_t>(i)];
    const int record = tables.recordOf(ref);
    const GridCoord slot = planet.coordOf(record);
    const Direction east = normalised(PrevailingDirection);
    GridCoord neighbours[6];
    const int count = planet.neighboursOf(slot, neighbours);
    float* fractions = tables.fractions[static_cast<size_t>(i)].of;
    if (planet.isPole(slot)) {
        for (int k = 0; k < count; ++k)
            fractions[k] = 1.0f / static_cast<float>(count);
    } else {
        const LatLon here = latLons[static_cast<size_t>(record)];
        float weights[6];
        float sum = 0.0f;
        for (int k = 0; k < count; ++k) {
            const GridCoord& n = neighbours[k];
            Direction d;
            if (planet.isPole(n)) {
                d = {0.0f, n.diamond <= 4 ? 1.0f : -1.0f, 0.0f};
            } else {
                const size_t at = static_cast<size_t>(planet.recordIndex(n));
                d = directionTo(here, latLons[at], geometry.longitudeScales[at]);
            }
            weights[k] = moveWeight(dotOf(east, d));
            sum += weights[k];
        }
        const float inverse = 1.0f / sum;
        for (int k = 0; k < count; ++k)
            fractions[k] = weights[k] * inverse;
    }
    for (int k = count; k < 6; ++k)
        fractions[k] = 0.0f;

    if (tables.isInner(slot.x, slot.y))
        return; // its neighbours lie at the fixed distances
    GridTables::RingLinks links;
    for (int k = 0; k < 6; ++k)
        links.neighbour[k] = k < count ? tables.ownerOfRecord(planet.recordIndex(neighbours[k])) : -1;
    // Every copy of an edge point is a ring slot, and all name the same list.
    tables.forEachCopy(ref, [&](int copy) {
        const GridCoord at = planet.coordOf(copy);
        tables.ringLinks[tables.ringIndex(at.diamond, at.x, at.y)] = links;
    });
}

} // namespace

int Planet::neighboursOf(const GridCoord& slot, GridCoord out[6]) const
{
    if (!isEdgePoint(slot)) {
        for (int k = 0; k < 6; ++k)
            out[k] = {slot.diamond, slot.x + LatticeDx[k], slot.y + LatticeDy[k]};
        return 6;
    }
    GridCoord copies[5];
    const int copyCount = copiesOf(slot, copies);
    int count = 0;
    for (int c = 0; c < copyCount; ++c) {
        for (int k = 0; k < 6; ++k) {
            const GridCoord candidate{copies[c].diamond, copies[c].x + LatticeDx[k], copies[c].y + LatticeDy[k]};
            if (!isValid(candidate))
                continue;
            bool known = false;
            GridCoord candidateCopies[5];
            int candidateCopyCount = -1; // found on demand
            for (int i = 0; i < count && !known; ++i) {
                const GridCoord& entry = out[i];
                if (entry.diamond == candidate.diamond) {
                    known = entry.x == candidate.x && entry.y == candidate.y;
                } else if (isEdgePoint(entry) && isEdgePoint(candidate)) {
                    if (candidateCopyCount < 0)
                        candidateCopyCount = copiesOf(candidate, candidateCopies);
                    for (int j = 0; j < candidateCopyCount && !known; ++j)
                        known = candidateCopies[j] == entry;
                }
            }
            // Five copies at a pole each offer neighbours, but a point has at most six.
            if (!known && count < 6)
                out[count++] = candidate;
        }
    }
    return count;
}

float moveWeight(float dot)
{
    if (dot < 0.0f)
        return 0.1f;
    if (dot < 0.5f)
        return 0.8f * dot + 0.1f;
    if (dot <= 0.95f)
        return 1.0f + (0.5f - 1.0f) * (dot - 0.5f) / (0.95f - 0.5f);
    return 1.0f;
}

void prestoreNeighbours(const Planet& planet, GridTables& tables)
{
    if (!planet.points)
        return;
    if (!tables.isBuiltFor(planet))
        tables.build(planet);
    tables.neighboursStored = false; // until every list is in
    const int n = planet.gridSize;
    tables.ringRowStart.assign(static_cast<size_t>(10 * n), 0);
    int ringSlots = 0;
    for (int row = 0; row < 10 * n; ++row) {
        tables.ringRowStart[static_cast<size_t>(row)] = ringSlots;
        const int y = row % n;
        ringSlots += y < 2 || y > n - 3 ? n : 4;
    }
    tables.ringLinks.resize(static_cast<size_t>(ringSlots));
    tables.fractions.resize(tables.walk.size());

    // Worked out once per record: each point would otherwise compute its
    // own map coordinates and again those of each of its neighbours.
    RecordGeometry geometry{
        tables.recordLatLons(planet), LargeTable<float>(LargeTable<float>::allocator_type(tables.blocks()))};
    geometry.longitudeScales.resize(geometry.latLons.size());
    const int records = planet.recordCount();
    sweepInParallel(records, sweepPartsFor(records), [&](int, int begin, int end) {
        for (int r = begin; r < end; ++r)
            geometry.longitudeScales[static_cast<size_t>(r)]
                = longitudeScale(geometry.latLons[static_cast<size_t>(r)].latFraction);
    });
    const int count = static_cast<int>(tables.walk.size());
    // Each point writes only its own entries and reads only the geometry,
    // so the points can be shared out between cores.
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i)
            storeNeighboursOf(planet, tables, i, geometry);
    });
    tables.neighboursStored = true;
}
