// The distinct-point walk.
//
// Each sphere point is owned by exactly one slot. Diamond 0 owns all its
// slots; diamonds 1-3 leave out their x = 0 edge (owned by the diamond to the
// west); diamonds 4 and 5 also leave out y = L; diamonds 6-8 leave out y = 0
// and y = L as well; diamond 9 owns only its interior. In all 10 L^2 + 2
// slots, for N = 3 (L = 2) the 42 points of a subdivided icosahedron.
#include "Planet.h"

bool UniquePointIterator::next(GridCoord& out)
{
    if (!started) {
        started = true;
        out = at;
        return last > 0;
    }
    if (at.diamond >= 10)
        return false;

    at.x += 1;
    if (at.x < last || (at.x == last && at.diamond != 9)) {
        out = at;
        return true;
    }
    at.x = at.diamond == 0 ? 0 : 1;
    at.y += 1;
    if (at.y < last || (at.y == last && at.diamond < 4)) {
        out = at;
        return true;
    }
    at.diamond += 1;
    if (at.diamond >= 10) {
        at.x = -1;
        at.y = -1;
        return false;
    }
    at.y = at.diamond >= 6 ? 1 : 0;
    at.x = 1;
    out = at;
    return true;
}
