#include "ProjectionOption.h"

#include <proj.h>

#include "NearestName.h"
#include "Projection.h"
#include "ProjectionNames.h"

namespace {

// A known way of naming a projection, and what a hint offers for it.
struct KnownName {
    std::string name;       // as a user might type it: "mollweide", "merc", "Mercator"
    std::string definition; // what the hint offers: "mollweide", "+proj=merc"
};

// The friendly names first, so that a slip near both one of them and a PROJ
// description ("Mollweide") offers the friendly name; then PROJ's own
// projections by keyword and by the first line of their description.
std::vector<KnownName> knownNames()
{
    std::vector<KnownName> names;
    for (const ProjectionName& projection : ProjectionNames)
        names.push_back({projection.name, projection.name});
    for (const PJ_OPERATIONS* operation = proj_list_operations(); operation && operation->id; ++operation) {
        const std::string definition = std::string("+proj=") + operation->id;
        names.push_back({operation->id, definition});
        if (operation->descr && *operation->descr) {
            // "Sinusoidal (Sanson-Flamsteed)\n\tPCyl, Sph&Ell": the name alone.
            std::string title = *operation->descr;
            title = title.substr(0, title.find('\n'));
            title = title.substr(0, title.find(" ("));
            if (!title.empty())
                names.push_back({title, definition});
        }
    }
    return names;
}

std::string nearestDefinition(const std::string& typed, const std::vector<KnownName>& known)
{
    std::vector<std::string> names;
    names.reserve(known.size());
    for (const KnownName& k : known)
        names.push_back(k.name);
    const std::string nearest = nearestName(typed, names);
    for (const KnownName& k : known)
        if (!nearest.empty() && k.name == nearest)
            return k.definition;
    return {};
}

// The projection a refused text most likely meant: a misspelt name
// ("molweide": mollweide, "mercator": +proj=merc) or a PROJ string with a
// misspelt keyword ("+proj=molweide +lon_0=150": +proj=moll +lon_0=150).
// Only a suggestion that can itself be drawn is offered; empty when there
// is none.
std::string suggestionFor(const std::string& text, const std::string& error)
{
    std::string suggestion;
    const std::string proj = "+proj=";
    if (error.find(": not a known projection") != std::string::npos) {
        suggestion = nearestDefinition(text, knownNames());
    } else if (text.rfind(proj, 0) == 0 && error.find("PROJ refuses it") != std::string::npos) {
        const std::size_t end = text.find(' ');
        const std::string keyword = text.substr(proj.size(), end == std::string::npos ? end : end - proj.size());
        std::vector<KnownName> known = knownNames();
        for (const KnownName& k : known)
            if (k.definition == proj + keyword)
                return {}; // a known keyword: its parameters are at fault
        known.erase(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(std::size(ProjectionNames)));
        const std::string nearest = nearestDefinition(keyword, known);
        if (!nearest.empty())
            suggestion = nearest + (end == std::string::npos ? "" : text.substr(end));
    }
    std::string unused;
    if (suggestion.empty() || suggestion == text || !makeProjection(suggestion, unused))
        return {};
    return suggestion;
}

} // namespace

bool applyProjection(const std::string& text, const std::string& boundsText, MapRequest& request, std::string& reason)
{
    std::optional<GeoBounds> bounds;
    if (!boundsText.empty()) {
        GeoBounds read;
        if (!parseBounds(boundsText, read, reason)) {
            reason = "--bounds: " + reason;
            return false;
        }
        bounds = read;
    }
    // Made once here only to be checked, so a refused string stops the
    // command before any work; the run makes its own from the same text.
    std::string error;
    if (!makeProjection(text, bounds, error)) {
        // The projection alone may be fine: then the bounds are at fault.
        std::string alone;
        const bool aloneFine = bounds && makeProjection(text, alone);
        reason = (aloneFine ? "--bounds: " : "--projection: ") + error;
        const std::string suggestion = aloneFine ? std::string() : suggestionFor(text, error);
        if (!suggestion.empty()) {
            // Before the long list of choices, where it is seen.
            const std::string unknown = "not a known projection";
            const std::size_t at = reason.find(unknown);
            const std::string hint = "did you mean " + suggestion + "?";
            if (at != std::string::npos)
                reason.insert(at + unknown.size(), " (" + hint + ")");
            else
                reason += "; " + hint;
        }
        return false;
    }
    request.projection = text;
    request.bounds = bounds;
    return true;
}
