// Options through CLI11. Every value is checked here, so a run only starts
// with settings the engine and the writers accept. The planet settings keep
// GeoweaveTest's defaults and its single-precision arithmetic (land and river
// percentages divided by 100 in float), so the same values give the same
// planet.
#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include <CLI/CLI.hpp>

#include "NearestName.h"
#include "PrintableText.h"
#include "Projection.h"
#include "ProjectionNames.h"
#include "ProjectionOption.h"
#include "StandardStreams.h"
#include "Version.h"
#include "Writers.h"

namespace {

// The help's examples, each a command and what it makes.
const struct {
    const char* command;
    const char* makes;
} Examples[] = {
    {"geoweave --out planet", "the default planet, every format but BMP"},
    {"geoweave --seed 42 --width 2048 --out big", "a larger map of another planet"},
    {"geoweave --land 40 --rivers 10 --turns 20", "more land, more rivers, more climate"},
    {"geoweave --formats heightmap,json --quiet", "only the heightmap and planet.json"},
    {"geoweave --projection mollweide", "an equal-area world map"},
    {"geoweave --projection orthographic:30,-40", "a globe seen from above 30 N, 40 W"},
    {"geoweave --projection '+proj=eqearth +lon_0=150'", "any PROJ string"},
    {"geoweave --projection EPSG:3035 --bounds -30,30,50,75", "Europe, from a CRS code"},
    {"geoweave --bounds 160,-50,-170,-30 --width 1024", "a close-up across the antimeridian"},
};

const char* const Regions = "Regions: without --bounds a map shows the whole sphere, except where that is\n"
                            "infinite or mostly the blown-up far side: Mercator latitudes -85.0511..85.0511\n"
                            "(as web maps); transverse Mercator within 85.0511 degrees of its central\n"
                            "meridian; stereographic the hemisphere around its centre; gnomonic within 60\n"
                            "degrees of its centre; polar azimuthal equidistant and Lambert azimuthal their\n"
                            "pole's hemisphere; conics (lcc, eqdc, aea) their standard parallels widened by\n"
                            "30 degrees.\n";

// The help's layout: each option's name and value at the left, its
// explanation wrapped into a column on the right, nothing wider than
// HelpWidth, so that it reads on an 80-column terminal.
constexpr std::size_t HelpWidth = 79;
constexpr std::size_t ExplanationColumn = 26;

std::string twoColumns(const std::string& left, const std::string& text)
{
    std::string out = left;
    std::size_t used = left.size();
    if (used + 2 > ExplanationColumn) {
        out += '\n';
        used = 0;
    }
    bool started = false; // a word already on this line of the column
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (started && used + 1 + word.size() > HelpWidth) {
            out += '\n';
            used = 0;
            started = false;
        }
        if (started) {
            out += ' ';
            ++used;
        } else {
            out.append(ExplanationColumn - used, ' ');
            used = ExplanationColumn;
            started = true;
        }
        out += word;
        used += word.size();
    }
    return out + '\n';
}

class HelpLayout : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool positional) const override
    {
        return twoColumns(
            "  " + make_option_name(option, positional) + make_option_opts(option), make_option_desc(option));
    }
};

// The number options: how each is read, and the words that refuse it.
struct NumberOption {
    const char* name;         // "--seed"
    const char* valueName;    // shown after the name in the help
    const char* what;         // "a seed", as in "a seed is a whole number from 0 to 4294967295"
    bool whole;               // a whole number; else any decimal number, held in single precision
    double low;               // the least value taken; -infinity: single precision's limit
    double high;              // the greatest; +infinity: single precision's limit
    bool lowRefused;          // low itself is refused ("greater than 0")
    const char* defaultValue; // as the help shows it
    const char* description;
};

constexpr double Unlimited = std::numeric_limits<double>::infinity();

enum NumberIndex { Seed, Width, Zoom, Land, Rivers, Turns, Relief, Ratio, ShareCap, AltitudeShading, NumberCount };

// Default turns of the world variant's weather: it needs more turns than the
// others to carry the air across the continents (WorldWeather.cpp).
constexpr int WorldTurns = 30;

// In the order of NumberIndex. The defaults are GeoweaveTest's, but for the
// world variant's turns and relief.
const NumberOption NumberOptions[] = {
    {"--seed", "N", "a seed", true, 0, UINT32_MAX, false, "19800518",
        "Seed of the random source; the same seed gives the same planet"},
    {"--width", "PIXELS", "a width", true, 4, INT_MAX, false, "512",
        "Map width in pixels; the data files are half as high, the colour maps take their projection's shape"},
    {"--zoom", "FACTOR", "a zoom", false, 0, Unlimited, true, "1",
        "Higher numbers give fewer surface points, much faster"},
    {"--land", "PERCENT", "a land percentage", false, 0, 100, false, "25", "Percentage of the surface that is land"},
    {"--rivers", "PERCENT", "a river percentage", false, 0, 100, false, "5",
        "Percentage of the land points with rivers; for the world variant a river density, 0 none"},
    {"--turns", "N", "a number of turns", true, 1, INT_MAX, false, "10 (console, desktop), 30 (world)",
        "Number of climate turns"},
    {"--relief", "METRES", "a relief", false, 0, Unlimited, true, "8000",
        "World variant: height of the highest peak above sea level in metres"},
    {"--ratio", "RATIO", "a ratio", false, -Unlimited, Unlimited, false, "0.2",
        "Spread of the first elevations; higher values give more continents"},
    {"--share-cap", "CAP", "a share cap", false, 0, Unlimited, true, "0.2",
        "Cap of the fractal displacement: continents 1.0, islands 0.2"},
    {"--altitude-shading", "FACTOR", "an altitude-shading factor", false, -Unlimited, Unlimited, false, "1",
        "Multiplier of the relief shading"},
};
static_assert(std::size(NumberOptions) == NumberCount);

std::string limitText(double limit, const NumberOption& option)
{
    char text[32];
    if (std::isinf(limit))
        std::snprintf(text, sizeof text, "%.8g", std::copysign(double(std::numeric_limits<float>::max()), limit));
    else if (option.whole)
        std::snprintf(text, sizeof text, "%.0f", limit);
    else
        std::snprintf(text, sizeof text, "%g", limit);
    return text;
}

// "a whole number from 0 to 4294967295", "a number greater than 0 and at
// most 3.4028235e+38".
std::string rangeText(const NumberOption& option)
{
    const std::string kind = option.whole ? "a whole number" : "a number";
    const std::string high = limitText(option.high, option);
    if (option.lowRefused)
        return kind + " greater than " + limitText(option.low, option) + " and at most " + high;
    return kind + " from " + limitText(option.low, option) + " to " + high;
}

// What the help says of the values: only the limits a user would not guess.
std::string helpText(const NumberOption& option)
{
    std::string limits;
    if (!std::isinf(option.high))
        limits = limitText(option.low, option) + " to " + limitText(option.high, option) + ", ";
    else if (option.lowRefused)
        limits = "greater than " + limitText(option.low, option) + ", ";
    return std::string(option.description) + " (" + limits + "default " + option.defaultValue + ")";
}

// The option's text as a number, or false with the reason.
bool readNumber(const NumberOption& option, const std::string& text, double& value, std::string& reason)
{
    const char* first = text.c_str();
    const char* last = first + text.size();
    // from_chars reads no leading '+', which a user may well type.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    bool read = false;
    bool tooLarge = false;
    if (option.whole) {
        long long whole = 0;
        const auto [end, error] = std::from_chars(first, last, whole);
        read = end == last && (error == std::errc() || error == std::errc::result_out_of_range);
        tooLarge = error == std::errc::result_out_of_range;
        value = static_cast<double>(whole);
    } else {
        const auto [end, error] = std::from_chars(first, last, value);
        // Past the double range from_chars gives no value: that is a
        // number, only far too large (or too close to 0).
        read = end == last && (error == std::errc() || error == std::errc::result_out_of_range) && !std::isnan(value);
        if (error == std::errc::result_out_of_range)
            value = std::strtod(text.c_str(), nullptr);
    }
    if (!read) {
        reason = std::string(option.name) + ": "
            + (option.whole ? std::string(option.what) + " is " + rangeText(option) + ", not \"" + text + "\""
                            : "\"" + text + "\" is not a number");
        return false;
    }
    const float single = static_cast<float>(value);
    const bool aboveLow = std::isinf(option.low) || (option.lowRefused ? value > option.low : value >= option.low);
    const bool belowHigh = std::isinf(option.high) || value <= option.high;
    const bool fits = option.whole || std::isfinite(single);
    // A positive value so small that single precision holds it as 0.
    const bool vanishes = !option.whole && option.lowRefused && aboveLow && single <= static_cast<float>(option.low);
    if (tooLarge || !aboveLow || !belowHigh || !fits || vanishes) {
        reason = std::string(option.name) + ": " + option.what + " is " + rangeText(option) + ", not " + text
            + (vanishes ? " (0 in single precision)" : "");
        return false;
    }
    return true;
}

// Every option takes a value; an empty one would otherwise read as 0 or as
// the default, silently.
const CLI::Validator NotEmpty(
    [](std::string& text) { return text.empty() ? std::string("empty value") : std::string(); }, "");

bool readFormats(const std::string& list, std::vector<OutputFormat>& formats, std::string& reason)
{
    // An empty item ("png,", ",png", "png,,json") is more likely a slip than
    // meant: both ends are refused alike.
    if (list.empty() || list.front() == ',' || list.back() == ',' || list.find(",,") != std::string::npos) {
        reason = "--formats: \"" + list + "\" has an empty name; give names separated by single commas";
        return false;
    }
    std::stringstream items(list);
    std::string name;
    while (std::getline(items, name, ',')) {
        const std::optional<OutputFormat> format = formatNamed(name);
        if (!format) {
            std::vector<std::string> names;
            for (const FormatInfo& info : OutputFormats)
                names.push_back(info.name);
            const std::string nearest = nearestName(name, names);
            reason = "--formats: unknown format \"" + name + "\" ("
                + (nearest.empty() ? std::string() : "did you mean " + nearest + "?; ") + "choose from "
                + formatNames(", ") + ")";
            return false;
        }
        formats.push_back(*format);
    }
    return true;
}

// GeoweaveTest's options and what geoweave calls them, for a user who types
// the one for the other ("-w512": --width 512).
const struct {
    char letter;
    const char* name;
} ConsoleLetters[] = {{'s', "--seed"}, {'w', "--width"}, {'z', "--zoom"}, {'c', "--ratio"}, {'l', "--land"},
    {'r', "--rivers"}, {'t', "--turns"}, {'i', "--share-cap"}, {'a', "--altitude-shading"}};

// The option a mistyped one most likely meant: GeoweaveTest's letter, an
// option with its value glued on, the one option the text begins ("--proj"),
// or the nearest name; empty when none is likely.
std::string optionMeant(const CLI::App& app, const std::string& typed)
{
    const std::size_t equals = typed.find('=');
    const std::string name = typed.substr(0, equals);
    if (name.size() >= 2 && name[0] == '-' && name[1] != '-') {
        for (const auto& console : ConsoleLetters)
            if (std::tolower(static_cast<unsigned char>(name[1])) == console.letter
                && (name.size() == 2 || name.find_first_not_of("0123456789.+-eE", 2) == std::string::npos))
                return std::string(console.name) + (name.size() > 2 ? " " + name.substr(2) : "");
    }
    const std::string bare = name.substr(std::min(name.find_first_not_of('-'), name.size()));
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& longName : option->get_lnames())
            names.push_back(longName);
    // A value glued on, GeoweaveTest's way: "--width512".
    for (const std::string& candidate : names)
        if (bare.size() > candidate.size() && bare.rfind(candidate, 0) == 0
            && std::strchr("0123456789.+-", bare[candidate.size()]))
            return "--" + candidate + " " + bare.substr(candidate.size());
    std::vector<std::string> starting;
    for (const std::string& candidate : names)
        if (bare.size() >= 3 && candidate.rfind(bare, 0) == 0)
            starting.push_back(candidate);
    if (starting.size() == 1)
        return "--" + starting.front();
    const std::string nearest = nearestName(bare, names);
    return nearest.empty() ? std::string() : "--" + nearest;
}

// The reason for the arguments the parser could not place: the first
// unknown option (with a hint where one is likely), else the first stray
// value.
std::string unexpectedArguments(const CLI::App& app, const std::vector<std::string>& leftOver, int argc, char** argv)
{
    const auto isLeftOver = [&leftOver](const std::string& argument) {
        return std::find(leftOver.begin(), leftOver.end(), argument) != leftOver.end();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.size() < 2 || argument[0] != '-' || !isLeftOver(argument))
            continue;
        const std::string meant = optionMeant(app, argument);
        return "unknown option " + argument.substr(0, argument.find('='))
            + (meant.empty() ? std::string() : "; did you mean " + meant + "?");
    }
    const std::string stray = leftOver.empty() ? std::string() : leftOver.front();
    return "unexpected argument \"" + stray + "\"; every value follows its option, as in --width 1024";
}

// CLI11's own words for a value missing or given twice, in the help's terms.
std::string mismatchReason(const std::string& parserWords)
{
    const std::size_t colon = parserWords.find(": ");
    if (colon == std::string::npos || parserWords.rfind("--", 0) != 0)
        return parserWords;
    const std::string name = parserWords.substr(0, colon);
    if (parserWords.find("At Most") != std::string::npos)
        return name + ": given more than once; give it once";
    if (parserWords.find("missing") == std::string::npos)
        return parserWords;
    for (const NumberOption& option : NumberOptions)
        if (name == option.name)
            return name + ": needs a value, " + rangeText(option);
    return name + ": needs a value";
}

// The formats a run leaves out unless asked for: "bmp".
std::string formatsLeftOut()
{
    std::string names;
    for (const FormatInfo& f : OutputFormats)
        if (!f.byDefault)
            names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// The formats for the help's own section: each one's name, files and what
// they hold, in the options' two columns.
std::string formatsSection()
{
    std::string section = "Formats (--formats):\n";
    for (const FormatInfo& f : OutputFormats) {
        std::string files;
        for (const char* file : f.files)
            if (file)
                files += (files.empty() ? "" : ", ") + std::string(file);
        section += twoColumns("  " + std::string(f.name), files + " (" + f.help + ")");
    }
    return section;
}

CommandLine parseOptions(int argc, char** argv)
{
    CommandLine line;
    MapRequest& map = line.request.map;

    CLI::App app("geoweave: generates a planet and writes its maps and data", "geoweave");
    app.formatter(std::make_shared<HelpLayout>());
    std::string footer = "Examples:\n";
    for (const auto& example : Examples)
        footer += twoColumns("  " + std::string(example.command), example.makes);
    app.footer(footer + "\n" + formatsSection() + "\n" + Regions);
    app.set_version_flag("--version", geoweaveVersion());

    std::string numbers[NumberCount];
    std::string variant = "world";
    std::string projection = "equirectangular";
    std::string folder = "planet";
    std::string formatList = defaultFormatList();
    std::string bounds;

    // Every option goes through here, so that none takes an empty value.
    const auto option
        = [&app](const std::string& name, std::string& value, const char* valueName, const std::string& description) {
              return app.add_option(name, value, description)->check(NotEmpty)->option_text(valueName);
          };
    for (int i = 0; i < NumberCount; ++i) {
        const NumberOption& number = NumberOptions[i];
        // A default that depends on the variant is read once the variant is known.
        numbers[i] = i == Turns ? "" : number.defaultValue;
        option(number.name, numbers[i], number.valueName, helpText(number));
    }
    option("--variant", variant, "world|console|desktop",
        "Engine variant: world (geoweave's own: the same planet at every width, in metres), console "
        "(GeoweaveTest's) or desktop (Terravox's); default world");
    option("--projection", projection, "NAME",
        std::string("Projection of the colour maps (the data files are always longitude/latitude): ")
            + projectionChoices() + " (default equirectangular)");
    option("--bounds", bounds, "W,S,E,N",
        "Region of the colour maps, WEST,SOUTH,EAST,NORTH in degrees (WEST greater than EAST: across the "
        "antimeridian), drawn at --width; without it the whole map or the projection's default region")
        ->allow_extra_args(false);
    option("--out", folder, "DIR", "Output folder, created when missing (default planet)");
    option("--formats", formatList, "LIST",
        "Comma list of " + formatNames(", ") + " (default all but " + formatsLeftOut() + "; see Formats below)");
    app.add_flag("--quiet", line.quiet, "No progress bar and no list of files");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        printStandardOutput(app.help());
        line.outcome = CommandLine::Outcome::Exit;
        return line;
    } catch (const CLI::CallForVersion&) {
        printStandardOutput(std::string("geoweave ") + geoweaveVersion() + "\n");
        line.outcome = CommandLine::Outcome::Exit;
        return line;
    } catch (const CLI::ExtrasError&) {
        line.outcome = CommandLine::Outcome::BadInput;
        line.reason = unexpectedArguments(app, app.remaining(), argc, argv);
        return line;
    } catch (const CLI::ArgumentMismatch& error) {
        line.outcome = CommandLine::Outcome::BadInput;
        line.reason = mismatchReason(error.what());
        return line;
    } catch (const CLI::ParseError& error) {
        line.outcome = CommandLine::Outcome::BadInput;
        line.reason = error.what();
        return line;
    }

    if (numbers[Turns].empty())
        numbers[Turns] = variant == "world" ? std::to_string(WorldTurns) : "10";
    double value[NumberCount];
    for (int i = 0; i < NumberCount; ++i) {
        if (!readNumber(NumberOptions[i], numbers[i], value[i], line.reason)) {
            line.outcome = CommandLine::Outcome::BadInput;
            return line;
        }
    }
    if (variant != "world" && variant != "console" && variant != "desktop") {
        line.outcome = CommandLine::Outcome::BadInput;
        line.reason = "--variant: choose world, console or desktop, not \"" + variant + "\"";
        return line;
    }

    map.seed = static_cast<std::uint32_t>(value[Seed]);
    map.mapWidth = static_cast<int>(value[Width]);
    map.mapHeight = map.mapWidth / 2;
    map.zoom = static_cast<float>(value[Zoom]);
    map.seaFraction = 1.0f - static_cast<float>(value[Land]) / 100.0f;
    map.riverFraction = static_cast<float>(value[Rivers]) / 100.0f;
    map.turns = static_cast<int>(value[Turns]);
    map.ratio = static_cast<float>(value[Ratio]);
    map.shareCap = static_cast<float>(value[ShareCap]);
    map.altShadeMul = static_cast<float>(value[AltitudeShading]);
    map.variant = variant == "desktop" ? EngineVariant::Desktop
        : variant == "world"           ? EngineVariant::World
                                       : EngineVariant::Console;
    map.reliefMetres = static_cast<float>(value[Relief]);

    std::vector<OutputFormat> formats;
    if (!applyProjection(projection, bounds, map, line.reason) || !readFormats(formatList, formats, line.reason)) {
        line.outcome = CommandLine::Outcome::BadInput;
        return line;
    }
    line.request.writers = writersFor(formats);
    line.request.folder = folder;
    return line;
}

} // namespace

// Parses without preparing the output folder, for callers that only need the settings.
CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line = parseOptions(argc, argv);
    // Messages repeat the values they refuse, which may hold any bytes; the
    // reason stays one line of text.
    line.reason = printableText(line.reason);
    return line;
}

CommandLine readCommandLine(int argc, char** argv)
{
    CommandLine line = parseCommandLine(argc, argv);
    if (line.outcome != CommandLine::Outcome::Run)
        return line;
    // The values are fine: a folder that cannot be made fails the run, as a
    // folder that cannot be written into does.
    line.reason = printableText(prepareOutputFolder(line.request.folder));
    if (!line.reason.empty())
        line.outcome = CommandLine::Outcome::Failed;
    return line;
}
