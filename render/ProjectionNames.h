#pragma once
// The friendly projection names, written once: the projection factory turns
// them into PROJ strings, and the programs offer them (the export dialog's
// list, geoweave's help) in this order.
#include <string>

struct ProjectionName {
    const char* name;       // as a user types it
    const char* definition; // the PROJ string it stands for; empty: the built-in equirectangular map
    const char* label;      // how a list of choices shows it
};

inline constexpr ProjectionName ProjectionNames[] = {
    {"equirectangular", "", "Equirectangular (longitude and latitude)"},
    {"mollweide", "+proj=moll", "Mollweide (equal area)"},
    {"equal-earth", "+proj=eqearth", "Equal Earth (equal area)"},
    {"robinson", "+proj=robin", "Robinson"},
    {"winkel-tripel", "+proj=wintri", "Winkel tripel"},
    {"orthographic", "+proj=ortho +lat_0=0 +lon_0=0", "Orthographic (the globe from above 0 N, 0 E)"},
};

// The names in one line, for help texts and error messages:
// "equirectangular, mollweide, equal-earth, robinson, winkel-tripel,
// orthographic, orthographic:LAT,LON, a PROJ string such as "+proj=moll" or a
// CRS code such as EPSG:3857".
inline std::string projectionChoices()
{
    std::string choices;
    for (const ProjectionName& projection : ProjectionNames)
        choices += std::string(projection.name) + ", ";
    return choices + "orthographic:LAT,LON, a PROJ string such as \"+proj=moll\" or a CRS code such as EPSG:3857";
}
