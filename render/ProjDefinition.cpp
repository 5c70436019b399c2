#include "ProjDefinition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>
#include <vector>

#include <proj.h>

namespace {

struct Word {
    std::string key;
    std::string value; // empty for a flag
    bool flag = false;
};

std::vector<Word> wordsOf(const std::string& text)
{
    std::vector<Word> words;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        if (item[0] == '+')
            item.erase(0, 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos)
            words.push_back({item, "", true});
        else
            words.push_back({item.substr(0, equals), item.substr(equals + 1), false});
    }
    return words;
}

std::string textOf(const std::vector<Word>& words)
{
    std::string text;
    for (const Word& w : words)
        text += (text.empty() ? "+" : " +") + w.key + (w.flag ? "" : "=" + w.value);
    return text;
}

std::string valueOf(const std::vector<Word>& words, const std::string& key)
{
    for (const Word& w : words)
        if (w.key == key)
            return w.value;
    return {};
}

bool isOneOf(const std::string& key, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

// What places a CRS on the earth rather than shaping its map.
bool placesOnEarth(const std::string& key)
{
    return isOneOf(key,
        {"type", "no_defs", "wktext", "nadgrids", "towgs84", "geoidgrids", "geoid_crs", "vunits", "vto_meter", "datum",
            "ellps", "a", "b", "rf", "f", "es", "e", "R", "R_A", "R_V", "R_a", "R_g", "R_h", "R_lat_a", "R_lat_g",
            "units", "to_meter", "x_0", "y_0", "axis"});
}

// "+proj=utm +zone=Z ..." as transverse Mercator; false without a zone.
bool utmAsTransverseMercator(std::vector<Word>& words, std::string& reason)
{
    const std::string zoneText = valueOf(words, "zone");
    int zone = 0;
    const char* end = zoneText.data() + zoneText.size();
    const auto [stop, failure] = std::from_chars(zoneText.data(), end, zone);
    if (zoneText.empty() || failure != std::errc() || stop != end || zone < 1 || zone > 60) {
        reason = "UTM needs +zone=1..60";
        return false;
    }
    std::vector<Word> kept
        = {{"proj", "tmerc", false}, {"lon_0", std::to_string(6 * zone - 183), false}, {"k_0", "0.9996", false}};
    // Its zone fixes the central meridian and the scale; the false easting
    // and northing (+south) are metres on the earth.
    for (const Word& w : words)
        if (!isOneOf(w.key, {"proj", "zone", "south", "lon_0", "k", "k_0", "x_0", "y_0"}))
            kept.push_back(w);
    words = kept;
    return true;
}

// PROJ's projections that take an ellipsoid only, as the projections they
// are on a sphere: UTM (above), UPS the polar stereographic projection of
// scale 0.994 about its pole, extended transverse Mercator transverse
// Mercator. False with a reason when UTM has no zone.
bool asSphericalProjection(std::vector<Word>& words, std::string& reason)
{
    const std::string name = valueOf(words, "proj");
    if (name == "utm")
        return utmAsTransverseMercator(words, reason);
    if (name == "ups") {
        const bool south = std::any_of(words.begin(), words.end(), [](const Word& w) { return w.key == "south"; });
        std::vector<Word> kept
            = {{"proj", "stere", false}, {"lat_0", south ? "-90" : "90", false}, {"k_0", "0.994", false}};
        for (const Word& w : words)
            if (!isOneOf(w.key, {"proj", "south", "lat_0", "lat_ts", "k", "k_0", "x_0", "y_0"}))
                kept.push_back(w);
        words = kept;
    }
    if (name == "etmerc")
        for (Word& w : words)
            if (w.key == "proj")
                w.value = "tmerc";
    return true;
}

bool isGeographicOperation(const std::string& name)
{
    return isOneOf(name, {"longlat", "latlong", "lonlat", "latlon"});
}

// A plain PROJ string: UTM and longitude/latitude are the only ones read.
bool resolveOperation(const std::string& text, ProjDefinition& resolved, std::string& reason)
{
    std::vector<Word> words = wordsOf(text);
    const std::string name = valueOf(words, "proj");
    resolved = {false, text};
    if (isGeographicOperation(name)) {
        resolved.geographic = true;
        return true;
    }
    if (!isOneOf(name, {"utm", "ups", "etmerc"}))
        return true;
    if (!asSphericalProjection(words, reason))
        return false;
    resolved.definition = textOf(words);
    return true;
}

// Owns one PROJ object.
struct Object {
    PJ* pj = nullptr;
    explicit Object(PJ* made)
        : pj(made)
    {
    }
    ~Object()
    {
        if (pj)
            proj_destroy(pj);
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

void quiet(void*, int, const char*) { }

const char* kindOf(PJ_TYPE type)
{
    switch (type) {
    case PJ_TYPE_GEOCENTRIC_CRS:
        return "a geocentric CRS (x, y, z about the earth's centre)";
    case PJ_TYPE_VERTICAL_CRS:
        return "a vertical CRS (heights)";
    case PJ_TYPE_TEMPORAL_CRS:
        return "a temporal CRS";
    case PJ_TYPE_ENGINEERING_CRS:
        return "an engineering CRS";
    default:
        return "a CRS without a map";
    }
}

// A CRS: its horizontal part's projection, or longitude and latitude.
bool resolveCrs(PJ_CONTEXT* context, PJ* crs, ProjDefinition& resolved, std::string& reason)
{
    Object base(nullptr);
    PJ_TYPE type = proj_get_type(crs);
    if (type == PJ_TYPE_BOUND_CRS) {
        base.pj = proj_get_source_crs(context, crs);
    } else if (type == PJ_TYPE_COMPOUND_CRS) {
        base.pj = proj_crs_get_sub_crs(context, crs, 0);
    }
    PJ* horizontal = base.pj ? base.pj : crs;
    type = proj_get_type(horizontal);
    if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS) {
        resolved = {true, ""};
        return true;
    }
    if (type != PJ_TYPE_PROJECTED_CRS) {
        reason = std::string(kindOf(type)) + ", not a map projection";
        return false;
    }
    const char* text = proj_as_proj_string(context, horizontal, PJ_PROJ_4, nullptr);
    if (!text) {
        reason = "a projected CRS whose projection PROJ cannot write as a PROJ string";
        return false;
    }
    std::vector<Word> words;
    for (const Word& w : wordsOf(text))
        if (!placesOnEarth(w.key))
            words.push_back(w);
    if (!asSphericalProjection(words, reason))
        return false;
    resolved = {false, textOf(words)};
    return true;
}

// PROJ takes a bare word as the start of any object's name ("foo" finds
// "Amersfoort", "bar" "Barbados 1938"); a user's misspelt projection name
// must not become some CRS of the same letters. A bare name counts only when
// it is the name of what PROJ found; codes, PROJ strings, WKT and PROJJSON
// are exact.
bool namesWhatItFound(const std::string& text, PJ* found)
{
    if (text.find_first_of(":[{=") != std::string::npos)
        return true;
    const char* name = proj_get_name(found);
    if (!name || std::strlen(name) != text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

} // namespace

bool resolveProjDefinition(const std::string& text, ProjDefinition& resolved, std::string& reason)
{
    const bool crsString = text.find("type=crs") != std::string::npos;
    if (text.find("proj=") != std::string::npos && !crsString)
        return resolveOperation(text, resolved, reason);
    resolved = {false, text};
    PJ_CONTEXT* context = proj_context_create();
    if (!context)
        return true;
    proj_log_func(context, nullptr, quiet);
    bool crs = false;
    bool ok = true;
    {
        Object object(proj_create(context, text.c_str()));
        crs = object.pj && proj_is_crs(object.pj) && namesWhatItFound(text, object.pj);
        if (crs)
            ok = resolveCrs(context, object.pj, resolved, reason);
    }
    proj_context_destroy(context);
    // A CRS string PROJ cannot read still says what it wants ("+proj=utm"
    // without a zone); PROJ's own refusal comes later for the rest.
    if (!crs && crsString)
        return resolveOperation(text, resolved, reason);
    return ok;
}
