// The six-panel composite: each W x H panel is copied, row by row and
// unchanged, into its place in a 2W x 3H picture. Row 0 is the bottom, so the
// ground map and the soil panel form the bottom band and temperature and
// moisture the top band of the picture as a viewer shows it.
#include <climits>
#include <cstring>

#include "MapImages.h"

bool MapImages::allocate(int width, int height)
{
    const int w = width > 0 ? width : 0;
    const int h = height > 0 ? height : 0;
    // The composite's size must itself be a picture size.
    if (w > INT_MAX / 2 || h > INT_MAX / 3)
        return false;
    Image* maps[] = {&ground, &elevation, &rainfall, &temperature, &moisture, &soil, &riverMask};
    for (Image* map : maps)
        *map = Image(w, h);
    composite = Image(2 * w, 3 * h);
    bool complete = composite.isAllocated();
    for (Image* map : maps)
        complete = complete && map->isAllocated();
    if (!complete) {
        for (Image* map : maps)
            map->release();
        composite.release();
    }
    return complete;
}

void MapImages::copyPanelRows(int firstRow, int endRow)
{
    const int w = ground.width;
    const int h = ground.height;
    const std::size_t rowSize = static_cast<std::size_t>(w) * sizeof(Pixel);
    for (int y = firstRow; y < endRow; ++y) {
        std::memcpy(composite.pixelAt(0, 2 * h + y), temperature.row(y), rowSize);
        std::memcpy(composite.pixelAt(w, 2 * h + y), moisture.row(y), rowSize);
        std::memcpy(composite.pixelAt(0, h + y), elevation.row(y), rowSize);
        std::memcpy(composite.pixelAt(w, h + y), rainfall.row(y), rowSize);
        std::memcpy(composite.pixelAt(0, y), ground.row(y), rowSize);
        std::memcpy(composite.pixelAt(w, y), soil.row(y), rowSize);
    }
}
