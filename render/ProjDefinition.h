#pragma once
// What PROJ text stands for on the planet's sphere.
//
// A plain PROJ string ("+proj=moll +lon_0=150") is a projection as it
// stands. A CRS (a code such as "EPSG:3857" or "ESRI:54009", WKT, or a
// PROJ string with +type=crs) is the projection it applies to its datum:
// its horizontal part (a compound CRS's first, a bound CRS's source)
// written as a PROJ string, less what only places it on the earth (datum,
// ellipsoid, false easting and northing, units, axis order, grids), so that
// it applies to the planet's sphere as a plain string does. "EPSG:3857" is
// "+proj=merc +lat_ts=0 +lon_0=0 +k=1". A geographic CRS ("EPSG:4326",
// "+proj=longlat +type=crs") and PROJ's longitude/latitude operation are
// longitude and latitude themselves: the equirectangular map.
//
// PROJ's UTM works on an ellipsoid only, so "+proj=utm +zone=Z" (and a UTM
// CRS such as "EPSG:32632") becomes the transverse Mercator projection it
// is: "+proj=tmerc +lon_0=<6 Z - 183> +k_0=0.9996"; its other parameters
// are kept. Without a zone of 1..60 it is refused. Likewise UPS is
// "+proj=stere +lat_0=90 +k_0=0.994" (-90 with +south) and etmerc is tmerc.
#include <string>

struct ProjDefinition {
    bool geographic = false; // the equirectangular map
    std::string definition;  // the PROJ text to use (its radius still to add)
};

// The definition of `text`. False with a plain one-line reason (without the
// projection's name) when it is refused here: UTM without a zone, a CRS
// that has no map (geocentric, vertical, ...). Text PROJ cannot read at all
// is passed on unchanged, for PROJ to say why.
bool resolveProjDefinition(const std::string& text, ProjDefinition& resolved, std::string& reason);
