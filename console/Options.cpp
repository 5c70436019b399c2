// The command line: one argument per option, a dash and a letter matched
// without regard to case, the value attached ("-w1024", "-gmars").
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "NumberReading.h"
#include "RunSettings.h"

namespace {

// The image name, ".bmp" included, must fit the 511 characters a file name
// may take here.
constexpr size_t LongestImageName = 511;

// Prints the reason and then the help, both on standard output; stopping is left to the caller,
// which returns Stop next.
void printError(const char* message)
{
    std::fputs(message, stdout);
    printHelp();
}

// Values that are not finite in single precision would poison every later
// stage (NaN elevations, NaN colours); they are refused like other bad values.
bool refuseNonFinite(float value, const char* option)
{
    // strtod reads "nan" and "inf" as numbers, so a value can get this far without being finite.
    // True means refused: the message and help are already printed and the caller only has to
    // stop.
    if (std::isfinite(value))
        return false;
    std::printf("%s must specify a finite number\n", option);
    printHelp();
    return true;
}

// Whether two names lead to the same file, whether or not it exists yet.
bool sameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    // weakly_canonical resolves the part of the path that exists and normalizes the rest as text,
    // so "./all.bmp" and "all.bmp" compare equal before either file is there. The error code
    // overloads report a failed lookup without throwing.
    const auto resolved
        = [&ignored](const std::string& name) { return fs::weakly_canonical(fs::absolute(name, ignored), ignored); };
    return a == b || resolved(a) == resolved(b);
}

// The ground-cover map and the composite written under one name: one would
// silently replace the other, so the run is refused before it starts.
bool refuseSharedName(const RunSettings& settings, const FrameContext& frames)
{
    std::string composite;
    // The final maps are compared when -o was given, the frames when -v was. "-gall -o" gives
    // all.bmp for both maps and is refused. For frames, turn 0 stands for the other turns, since
    // both names carry the same number: "-gall -v" gives all0000.bmp twice.
    if (settings.finalMaps && sameFile(settings.imageName, CompositeName))
        composite = CompositeName;
    else if (settings.framesOn && sameFile(frameName(frames.groundPattern, 0), frameName(frames.compositePattern, 0)))
        composite = frameName(frames.compositePattern, 0);
    if (composite.empty())
        return false;
    std::printf("-gIMAGEFILE must name a file other than the composite \"%s\"\n", composite.c_str());
    printHelp();
    return true;
}

} // namespace

void printHelp()
{
    std::fputs("GeoweaveTest [options]\n"
               "-h              Display this help information\n"
               "-sSEED          Specify non-default seed for generation (nothing for random)\n"
               "-wWIDTH         Equatorial width of bitmap\n"
               "-zZOOM          Higher numbers reduce number of surface points (much faster)\n"
               "-cRATIO         Ratio of TPR to IPR, higher values give more continents\n"
               "-lLANDCOVER     Percentage of surface which should be land\n"
               "-rRIVERCOVERAGE Percentage of land tiles which should have rivers\n"
               "-tTURNS         Number of turns to iterate\n"
               "-gIMAGEFILE     Saves the ground cover image to IMAGEFILE.bmp\n"
               "-iSHARECAP      Recursive \"share\" cap, continents=1.0, islands=0.2\n"
               "-aALTSHADEMUL   Multiplier to apply to shading due to altitude differences\n"
               "-v              Output bitmaps each iteration, to make video files\n"
               "-o              Output bitmaps of the finished planet, IMAGEFILE.bmp and all.bmp\n"
               "\n",
        stdout);
}

// Reads the arguments from left to right and writes values straight into the caller's structures,
// so a repeated number option takes its last value and a Stop can leave some values already
// changed. Work that depends on several options waits until the loop ends.
OptionsResult readOptions(int argc, char** argv, RunSettings& settings, PlanetParams& params, FrameContext& frames)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first character after the dash is matched: "-W1024" gives 'w' with the value
        // "1024". A lone dash, or text without one, gives '\0', which has no case of its own and
        // ends in default. The cast matters because tolower is undefined for negative char values
        // other than EOF.
        const char letter = arg[0] == '-' && arg[1] != '\0'
            ? static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])))
            : '\0';
        const char* value = letter ? arg + 2 : arg;
        switch (letter) {
        case 'h':
            printHelp();
            return OptionsResult::Stop;
        case 's':
            // A bare -s takes the clock's seconds and prints them, so the same seed can be given
            // again later.
            if (*value == '\0') {
                settings.seed = static_cast<int>(std::time(nullptr));
                std::printf("Seed = %d\n", settings.seed);
            } else {
                settings.seed = readInt(value);
            }
            break;
        case 'w':
            settings.mapWidth = readInt(value);
            // Text without a number reads as 0, so "-w" and "-wabc" are refused here too.
            if (settings.mapWidth < 1) {
                printError("-wWIDTH must specify positive width\n");
                return OptionsResult::Stop;
            }
            break;
        case 'z':
            settings.zoom = readFloat(value);
            // The negated test also refuses NaN, for which > is false; positive infinity passes it
            // and is caught by the finite check below.
            if (!(settings.zoom > 0.0f)) {
                printError("-zZOOM must specify positive zoom\n");
                return OptionsResult::Stop;
            }
            if (refuseNonFinite(settings.zoom, "-zZOOM"))
                return OptionsResult::Stop;
            break;
        case 'c':
            params.ratio = readFloat(value);
            if (refuseNonFinite(params.ratio, "-cRATIO"))
                return OptionsResult::Stop;
            break;
        case 'l': {
            const float land = readFloat(value);
            if (refuseNonFinite(land, "-lLANDCOVER"))
                return OptionsResult::Stop;
            // The land percentage becomes a sea fraction: -l30 gives 1 - 0.3 = 0.7.
            params.seaFraction = 1.0f - land / 100.0f;
            break;
        }
        case 'r': {
            const float rivers = readFloat(value);
            params.riverFraction = rivers / 100.0f;
            // -r5 gives 0.05. NaN is not below zero, so it passes this test and is stopped by the
            // finite check after it.
            if (params.riverFraction < 0.0f) {
                printError("-rRIVERCOVERAGE must specify a non-negative value.");
                return OptionsResult::Stop;
            }
            if (refuseNonFinite(params.riverFraction, "-rRIVERCOVERAGE"))
                return OptionsResult::Stop;
            break;
        }
        case 't':
            params.turns = readInt(value);
            if (params.turns < 1) {
                printError("-tTURNS must specify positive integer value\n");
                return OptionsResult::Stop;
            }
            break;
        case 'g':
            if (*value == '\0') {
                printError("-gIMAGEFILE must specify a filename\n");
                return OptionsResult::Stop;
            }
            settings.imageName = std::string(value) + ".bmp";
            // The suffix is already attached and counts: 507 characters plus the 4 of ".bmp" make
            // 511.
            if (settings.imageName.size() > LongestImageName) {
                printError("-gIMAGEFILE must specify a filename of at most 507 characters\n");
                return OptionsResult::Stop;
            }
            break;
        case 'i':
            params.shareCap = readFloat(value);
            if (!(params.shareCap > 0.0f)) {
                printError("-iSHARECAP must specify a positive share cap value\n");
                return OptionsResult::Stop;
            }
            if (refuseNonFinite(params.shareCap, "-iSHARECAP"))
                return OptionsResult::Stop;
            // This is just a warning: -i0.1 is kept as given and reading goes on.
            if (params.shareCap < 0.2f)
                std::printf("warning: -i%g has set share cap to less than 0.2, which\n"
                            "may result in the twelve triangle corner points being easily seen.",
                    static_cast<double>(params.shareCap));
            break;
        case 'a':
            frames.altShadeMul = readFloat(value);
            if (refuseNonFinite(frames.altShadeMul, "-aALTSHADEMUL"))
                return OptionsResult::Stop;
            if (frames.altShadeMul < 0.0f)
                std::printf(
                    "warning: -a%g is gonna look pretty lame when negative\n", static_cast<double>(frames.altShadeMul));
            break;
        case 'v':
            settings.framesOn = true;
            frames.groundPattern = groundPatternFor(settings.imageName);
            // writeFrame casts its context back to FrameContext and follows the params and planet
            // pointers in it. They are not set here, so the caller must fill them and keep frames
            // alive through the run.
            params.frameCallback = writeFrame;
            params.frameContext = &frames;
            break;
        case 'o':
            settings.finalMaps = true;
            break;
        default:
            std::printf("Unrecognized option: \"%s\".", arg);
            printHelp();
            return OptionsResult::Stop;
        }
    }
    // This waits for the end of the loop because -o may come before or after -g.
    if (refuseSharedName(settings, frames))
        return OptionsResult::Stop;
    // Half the width, rounded down: 1025 gives 512.
    settings.mapHeight = settings.mapWidth / 2;
    return OptionsResult::Run;
}
