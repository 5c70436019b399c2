// The six-panel composite: each W x H panel is a view of its place in a
// 2W x 3H picture, so the panels are drawn straight into it and no second
// full-size copy of them is held. Row 0 is the bottom, so the ground map and
// the soil panel form the bottom band and temperature and moisture the top
// band of the picture as a viewer shows it.
#include <climits>

#include "MapImages.h"

bool MapImages::allocate(int width, int height, LargeBlockStore* blocks)
{
    const int w = width > 0 ? width : 0;
    const int h = height > 0 ? height : 0;
    // The composite's size must itself be a picture size.
    if (w > INT_MAX / 2 || h > INT_MAX / 3)
        return false;
    composite = Image(2 * w, 3 * h, blocks);
    riverMask = Image(w, h, blocks);
    if (!composite.isAllocated() || !riverMask.isAllocated()) {
        composite.release();
        riverMask.release();
        return false;
    }
    // The six panels are drawn in their places in the composite.
    ground = Image::viewOf(composite, 0, 0, w, h);
    soil = Image::viewOf(composite, w, 0, w, h);
    elevation = Image::viewOf(composite, 0, h, w, h);
    rainfall = Image::viewOf(composite, w, h, w, h);
    temperature = Image::viewOf(composite, 0, 2 * h, w, h);
    moisture = Image::viewOf(composite, w, 2 * h, w, h);
    return true;
}
