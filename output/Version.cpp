/*
 * Hands out the GEOWEAVE_VERSION macro through a function, so callers need no macro.
 */
#include "Version.h"

const char* geoweaveVersion()
{
    return GEOWEAVE_VERSION;
}
