// The console's options, help, errors and warnings, run black-box.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleRunner.h"
#include "TestNames.h"

namespace {

// Runs the console program as a separate command with chosen arguments in a fresh scratch folder,
// then checks its exit status and captured output. Three tables feed the parameterized tests: runs
// that stop while options are read, runs that go on to the end with or without a warning, and runs
// refused because of their size. Two single tests cover the printed seed and the longest image
// name. The usage text here is compared character for character, so a changed option line in the
// program must be changed here too.
const std::string Help = "GeoweaveTest [options]\n"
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
                         "\n";

struct StopCase {
    std::vector<std::string> args;
    std::string expected; // the whole output
};

// Holds no state: it only ties the row type to the test body and the table. The same holds for the
// two fixtures further down.
class StopTest : public ::testing::TestWithParam<StopCase> { };

// Runs that end before any generation: exactly the message, then the help,
// and exit status 1.
TEST_P(StopTest, PrintsExactlyAndExitsWithOne)
{
    ScratchFolder folder;
    const ConsoleRun run = runConsole(GetParam().args, folder.path());
    // Equality over the whole output also proves that nothing else was printed, such as a stage
    // heading or a second error.
    EXPECT_EQ(run.output, GetParam().expected);
    // Asking for help counts as a stop like an error does, so -h gives 1 and not 0.
    EXPECT_EQ(run.status, 1);
}

// The rows sit on the edges of what is accepted. Text without digits, as in -wabc, fails the same
// positive check as 0, and nan fails it for the zoom. 1e39 is a normal number in text but exceeds
// the largest float, about 3.4e38, so it is refused as not finite. The 508 character name is one
// over the limit of 507.
INSTANTIATE_TEST_SUITE_P(Table, StopTest,
    ::testing::Values(StopCase{{"-h"}, Help}, StopCase{{"-H"}, Help}, StopCase{{"-hanything"}, Help},
        StopCase{{"-w512", "-t5", "-h"}, Help}, StopCase{{"-w0"}, "-wWIDTH must specify positive width\n" + Help},
        StopCase{{"-wabc"}, "-wWIDTH must specify positive width\n" + Help},
        StopCase{{"-w-5"}, "-wWIDTH must specify positive width\n" + Help},
        // A value given as a separate argument is not read: -w alone is 0.
        StopCase{{"-w", "1024"}, "-wWIDTH must specify positive width\n" + Help},
        StopCase{{"-z0"}, "-zZOOM must specify positive zoom\n" + Help},
        StopCase{{"-z-1"}, "-zZOOM must specify positive zoom\n" + Help},
        StopCase{{"-znan"}, "-zZOOM must specify positive zoom\n" + Help},
        StopCase{{"-t0"}, "-tTURNS must specify positive integer value\n" + Help},
        StopCase{{"-T-3"}, "-tTURNS must specify positive integer value\n" + Help},
        StopCase{{"-g"}, "-gIMAGEFILE must specify a filename\n" + Help},
        StopCase{{"-i0"}, "-iSHARECAP must specify a positive share cap value\n" + Help},
        StopCase{{"-i-0.5"}, "-iSHARECAP must specify a positive share cap value\n" + Help},
        // No newline after these two: the help's first line follows on the same line.
        StopCase{{"-r-1"}, "-rRIVERCOVERAGE must specify a non-negative value." + Help},
        StopCase{{"-x"}, "Unrecognized option: \"-x\"." + Help},
        StopCase{{"planet"}, "Unrecognized option: \"planet\"." + Help},
        StopCase{{"-"}, "Unrecognized option: \"-\"." + Help},
        StopCase{{"-w64", "--w"}, "Unrecognized option: \"--w\"." + Help},
        // Options are read left to right: the error comes before a later -h.
        StopCase{{"-t0", "-h"}, "-tTURNS must specify positive integer value\n" + Help},
        StopCase{
            {"-g" + std::string(508, 'x')}, "-gIMAGEFILE must specify a filename of at most 507 characters\n" + Help},
        StopCase{{"-cnan"}, "-cRATIO must specify a finite number\n" + Help},
        StopCase{{"-l1e39"}, "-lLANDCOVER must specify a finite number\n" + Help},
        StopCase{{"-ainf"}, "-aALTSHADEMUL must specify a finite number\n" + Help},
        StopCase{{"-rnan"}, "-rRIVERCOVERAGE must specify a finite number\n" + Help},
        // A ground-cover map named like the composite would replace it.
        StopCase{{"-gall", "-o"}, "-gIMAGEFILE must name a file other than the composite \"all.bmp\"\n" + Help},
        StopCase{{"-o", "-g./all"}, "-gIMAGEFILE must name a file other than the composite \"all.bmp\"\n" + Help},
        StopCase{{"-gall", "-v"}, "-gIMAGEFILE must name a file other than the composite \"all0000.bmp\"\n" + Help}),
    NamedBy([](const StopCase& c) { return argumentsText(c.args); }));

// The seed line is printed as soon as -s is read, so it appears even though the following -h ends
// the run.
TEST(OptionsTest, BareSeedPrintsTheClockSeedBeforeALaterHelp)
{
    ScratchFolder folder;
    const ConsoleRun run = runConsole({"-s", "-h"}, folder.path());
    EXPECT_EQ(run.status, 1);
    std::smatch match;
    // regex_match must cover the whole output, so nothing may precede the seed line. [\s\S]* takes
    // the rest because a dot would stop at the first newline. The assertion ends the test on a
    // mismatch, since group 2 would then hold nothing to compare.
    ASSERT_TRUE(std::regex_match(run.output, match, std::regex("Seed = (\\d+)\n([\\s\\S]*)")));
    EXPECT_EQ(match[2].str(), Help);
}

// The accepting side of the limit whose refusing side is the 508 character row above. Without -v
// or -o no bitmap is written, so only the option check is exercised and the file system's own
// limit on name length plays no part.
TEST(OptionsTest, LongestImageNameIsAccepted)
{
    ScratchFolder folder;
    // The tiny width and single turn keep this full generation short.
    const ConsoleRun run = runConsole({"-g" + std::string(507, 'x'), "-w6", "-t1"}, folder.path());
    EXPECT_EQ(run.status, 0) << run.output;
}

struct WarningCase {
    std::vector<std::string> args;
    std::string warning; // what the output starts with
};

class WarningTest : public ::testing::TestWithParam<WarningCase> { };

TEST_P(WarningTest, WarnsAndRuns)
{
    ScratchFolder folder;
    // Copied because GetParam returns a const reference and two options are added below.
    std::vector<std::string> args = GetParam().args;
    // Added last, so the row's own options are read first, also where a row gives its own -W64 or
    // -T2.
    args.push_back("-w24");
    args.push_back("-t1");
    const ConsoleRun run = runConsole(args, folder.path());
    EXPECT_EQ(run.status, 0);
    // On output shorter than the expected text, substr returns what there is and the comparison
    // fails without throwing. For the silent rows the expected text is the first stage heading
    // with its leading newline, so a warning printed ahead of it fails the test.
    EXPECT_EQ(run.output.substr(0, GetParam().warning.size()), GetParam().warning);
    // The timing line closes a complete run, which shows that the warning did not stop it.
    EXPECT_NE(run.output.find("Generation took "), std::string::npos);
}

// Warnings print the option letter in lower case, so -I0.15 is reported as -i0.15. "-w 1024x"
// passes where -wabc is refused: a leading blank and trailing letters around digits are tolerated.
// -r0 and -a0 are the lowest values that pass in silence, as -r-1 stops the run and -a-0.25 warns.
INSTANTIATE_TEST_SUITE_P(Table, WarningTest,
    ::testing::Values(WarningCase{{"-i0.1"},
                          "warning: -i0.1 has set share cap to less than 0.2, which\n"
                          "may result in the twelve triangle corner points being easily seen.\n"},
        WarningCase{{"-I0.15"},
            "warning: -i0.15 has set share cap to less than 0.2, which\n"
            "may result in the twelve triangle corner points being easily seen.\n"},
        WarningCase{{"-a-1"}, "warning: -a-1 is gonna look pretty lame when negative\n\n"},
        WarningCase{{"-a-0.25"}, "warning: -a-0.25 is gonna look pretty lame when negative\n\n"},
        // Accepted without a word.
        WarningCase{{"-l150"}, "\nPrestoring neighbors and move fractions\n"},
        WarningCase{{"-c-3", "-r0", "-i1", "-a0"}, "\nPrestoring neighbors and move fractions\n"},
        WarningCase{{"-W64", "-Z2", "-S42", "-T2"}, "\nPrestoring neighbors and move fractions\n"},
        WarningCase{{"-w 1024x"}, "\nPrestoring neighbors and move fractions\n"},
        WarningCase{{"-s12abc"}, "\nPrestoring neighbors and move fractions\n"}),
    NamedBy([](const WarningCase& c) { return argumentsText(c.args); }));

// Only the beginning of the output is given, so the amount that follows "needs " stays unchecked.
struct MemoryCase {
    std::vector<std::string> args;
    std::string start;
};

class MemoryTest : public ::testing::TestWithParam<MemoryCase> { };

// Grids that cannot be held end the run before anything is allocated.
TEST_P(MemoryTest, RefusesWithAMessage)
{
    ScratchFolder folder;
    const ConsoleRun run = runConsole(GetParam().args, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.substr(0, GetParam().start.size()), GetParam().start) << run.output;
    // "Prestoring" begins the first stage heading, so its absence shows that the refusal came
    // before generation started.
    EXPECT_EQ(run.output.find("Prestoring"), std::string::npos);
}

// Two refusals are told apart: a grid too large to address, and one that could be addressed but
// needs too much memory. A zoom far below 1 multiplies the points, so even width 512 gets the
// first message; 0.000001 is printed back as 1e-06. In the last row the zoom of 1000 thins the
// points, while the bitmaps asked for by -o keep the full width.
INSTANTIATE_TEST_SUITE_P(Table, MemoryTest,
    ::testing::Values(MemoryCase{{"-w30000"}, "Not enough memory: a 30000 pixel map at zoom 1 needs "},
        MemoryCase{{"-w2000000000"}, "A 2000000000 pixel map at zoom 1 needs a grid too large to address\n"},
        MemoryCase{{"-w512", "-z0.000001"}, "A 512 pixel map at zoom 1e-06 needs a grid too large to address\n"},
        MemoryCase{{"-w2000000", "-z1000", "-o"}, "Not enough memory: a 2000000 pixel map at zoom 1000 needs "}),
    NamedBy([](const MemoryCase& c) { return argumentsText(c.args); }));

} // namespace
