// Copies of shared points and keeping them identical.
//
// A slot on a diamond edge is also a slot of the diamond across that edge;
// a diamond corner is an icosahedron vertex, shared by three diamonds (five at
// the poles). Example with N = 5 (L = 4): slot (0, 2, 4) lies on diamond 0's
// edge y = L, which is diamond 1's edge x = 0 run backwards, so its copies are
// (1, 0, 2) and (0, 2, 4).
#include "Planet.h"

int Planet::copiesOf(const GridCoord& c, GridCoord out[5]) const
{
    const int L = lastIndex;
    const int d = c.diamond;
    const int x = c.x;
    const int y = c.y;
    const bool onXEdge = (x & edgeMask) == 0;
    const bool onYEdge = (y & edgeMask) == 0;

    if (!onXEdge && !onYEdge) {
        out[0] = c;
        return 1;
    }

    if (isPole(c)) {
        for (int k = 0; k < 5; ++k)
            out[k] = d <= 4 ? GridCoord{k, 0, L} : GridCoord{k + 5, L, 0};
        return 5;
    }

    if (onXEdge && onYEdge) {
        // A ring vertex: find the diamond whose corner 1 it is (north ring) or
        // whose corner 1 it is among the southern diamonds, then list the three
        // slots in a fixed order whichever slot was asked about.
        int canonical;
        if (d <= 4) {
            if (y != 0)
                canonical = d;
            else if (x != 0)
                canonical = (d + 4) % 5 + 5;
            else
                canonical = (d + 4) % 5;
        } else {
            if (y == 0)
                canonical = (d + 4) % 5 + 5;
            else if (x != 0)
                canonical = d;
            else
                canonical = d % 5;
        }
        if (canonical <= 4) {
            out[0] = {canonical, L, L};
            out[1] = {(canonical + 1) % 5, 0, 0};
            out[2] = {canonical + 5, 0, L};
        } else {
            const int j = canonical % 5;
            out[0] = {j + 5, L, L};
            out[1] = {(j + 1) % 5 + 5, 0, 0};
            out[2] = {(j + 1) % 5, L, 0};
        }
        return 3;
    }

    GridCoord other;
    if (x == 0)
        other = d <= 4 ? GridCoord{(d + 4) % 5, L - y, L} : GridCoord{d % 5, L, y};
    else if (y == 0)
        other = d <= 4 ? GridCoord{(d + 4) % 5 + 5, x, L} : GridCoord{(d + 4) % 5 + 5, L, L - x};
    else if (x == L)
        other = d <= 4 ? GridCoord{d % 5 + 5, 0, y} : GridCoord{(d + 1) % 5 + 5, L - y, 0};
    else
        other = d <= 4 ? GridCoord{(d + 1) % 5, 0, L - x} : GridCoord{(d + 1) % 5, x, 0};
    out[0] = other;
    out[1] = c;
    return 2;
}

bool Planet::samePoint(const GridCoord& a, const GridCoord& b) const
{
    if (a == b)
        return true;
    if (!isEdgePoint(a) || !isEdgePoint(b))
        return false;
    GridCoord copies[5];
    const int count = copiesOf(a, copies);
    for (int i = 0; i < count; ++i)
        if (copies[i] == b)
            return true;
    return false;
}

void Planet::storeEverywhere(const SurfacePoint& record, const GridCoord& c)
{
    if (!isEdgePoint(c)) {
        SurfacePoint& target = pointAt(c);
        if (&target != &record)
            target = record;
        return;
    }
    GridCoord copies[5];
    const int count = copiesOf(c, copies);
    for (int i = count - 1; i >= 0; --i) {
        SurfacePoint& target = pointAt(copies[i]);
        if (&target != &record)
            target = record;
    }
}

void Planet::propagateEdge(int diamond, int edgeNumber)
{
    const int L = lastIndex;
    for (int i = 1; i < L; ++i) {
        GridCoord slot{diamond, 0, 0};
        switch (edgeNumber) {
        case 0:
            slot = {diamond, i, L};
            break;
        case 1:
            slot = {diamond, L, i};
            break;
        case 2:
            slot = {diamond, i, 0};
            break;
        case 3:
            slot = {diamond, 0, i};
            break;
        default:
            return;
        }
        storeEverywhere(pointAt(slot), slot);
    }
}
