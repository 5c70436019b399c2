// The run service: progress, failures that leave no partial file, and the
// same files for any thread count.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ColourMapWriters.h"
#include "PlanetRun.h"
#include "Stages.h"
#include "TestNames.h"
#include "Writers.h"
#include "render/TempFolder.h"

namespace {

// Tests start from this request and then change single fields. Its 32 x 16 map and two turns make
// for a quick run. Only the formats given get writers, so an empty list writes nothing unless the
// test sets the writers itself.
RunRequest smallRequest(const std::string& folder, std::vector<OutputFormat> formats)
{
    RunRequest request;
    request.map.mapWidth = 32;
    request.map.mapHeight = 16;
    request.map.turns = 2;
    request.folder = folder;
    request.writers = writersFor(formats);
    return request;
}

// Lists one level of a folder, subfolders and dot files included, so anything a run forgot to
// clear away shows up in a comparison. A directory is read in no fixed order; the sort lets
// callers compare with a literal list.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string rather than an error, so a missing file fails a comparison only when the other side has
// content.
std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a little, then fails, as a full disk would.
class FailingWriter : public OutputWriter {
public:
    std::string fileName() const override { return "broken.dat"; }
    bool write(const std::string& path, const RunProducts&, std::string& reason) const override
    {
        std::ofstream(path) << "half a file";
        reason = "No space left on device";
        return false;
    }
    nlohmann::ordered_json description(const RunProducts&) const override { return {}; }
    double bytesNeeded(const MapRequest&, const WritingPlan&) const override { return 0.0; }
};

TEST(PlanetRunTest, FailedFileLeavesNothingBehindAndIsNamed)
{
    TempFolder folder;
    RunRequest request = smallRequest(folder.path, {OutputFormat::Json});
    // The failing writer stands ahead of the JSON one, so the empty folder at the end shows that
    // planet.json was not left there either.
    request.writers.insert(request.writers.begin(), std::make_shared<FailingWriter>());
    PlanetRun run(request);
    const RunOutcome outcome = run.execute();
    EXPECT_EQ(outcome.failure, RunOutcome::Failure::CannotWrite);
    // Only the file's name and the reason are looked for here; FailedFileLeavesTheOldSetWhole pins
    // the exact wording.
    EXPECT_NE(outcome.message.find("broken.dat"), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find("No space left on device"), std::string::npos) << outcome.message;
    // Neither the partial file nor its temporary, and the run stopped there.
    EXPECT_TRUE(filesIn(folder.path).empty());
}

// A writer that fails the way a library or the system makes it fail.
class FaultyWriter : public OutputWriter {
public:
    enum class Fault { Returns, ThrowsBadAlloc, ThrowsError };
    explicit FaultyWriter(Fault f)
        : fault(f)
    {
    }
    std::string fileName() const override { return "faulty.dat"; }
    bool write(const std::string& path, const RunProducts&, std::string& reason) const override
    {
        std::ofstream(path) << "half a file";
        if (fault == Fault::ThrowsBadAlloc)
            throw std::bad_alloc();
        if (fault == Fault::ThrowsError)
            throw std::runtime_error("libsomething: broken stream");
        reason = "Disk quota exceeded";
        return false;
    }
    nlohmann::ordered_json description(const RunProducts&) const override { return {}; }
    double bytesNeeded(const MapRequest&, const WritingPlan&) const override { return 0.0; }

private:
    Fault fault;
};

// A failing file, from either writing thread, fails the whole set: the
// files of the old set stay as they were, whichever were written already,
// and nothing of the run is left. What a writer throws is its file's
// failure, never an escape from its thread.
TEST(PlanetRunTest, FailedFileLeavesTheOldSetWhole)
{
    using Fault = FaultyWriter::Fault;
    // Each fault is paired with the reason the run must report: the writer's own text, a fixed
    // wording for bad_alloc, and the what() text of any other standard exception as it stands.
    const std::pair<Fault, std::string> faults[] = {{Fault::Returns, "Disk quota exceeded"},
        {Fault::ThrowsBadAlloc, "Cannot allocate memory"}, {Fault::ThrowsError, "libsomething: broken stream"}};
    for (const auto& [fault, reason] : faults) {
        // The position in the writer list: 0 puts the faulty writer before the heightmap, 1
        // between heightmap and JSON, 2 after both. Three faults at three positions make nine
        // runs, each in a fresh folder.
        for (const std::size_t at : {0u, 1u, 2u}) {
            TempFolder folder;
            std::ofstream(folder.file("planet.json")) << "old json";
            std::ofstream(folder.file("heightmap.png")) << "old heightmap";
            RunRequest request = smallRequest(folder.path, {OutputFormat::Heightmap, OutputFormat::Json});
            request.threads = 2;
            request.writers.insert(
                request.writers.begin() + static_cast<std::ptrdiff_t>(at), std::make_shared<FaultyWriter>(fault));
            const RunOutcome outcome = PlanetRun(request).execute();
            EXPECT_EQ(outcome.failure, RunOutcome::Failure::CannotWrite) << reason << " " << at;
            // The path in the message is the file's place in the output folder, whatever path the
            // writer was handed.
            EXPECT_EQ(outcome.message, "Cannot write \"" + folder.path + "/faulty.dat\": " + reason);
            // The exact list rules out faulty.dat and any leftover working entry; the two byte
            // comparisons after it rule out a replaced old file, which would have the same name.
            EXPECT_EQ(filesIn(folder.path), (std::vector<std::string>{"heightmap.png", "planet.json"}));
            EXPECT_EQ(bytesOf(folder.file("planet.json")), "old json");
            EXPECT_EQ(bytesOf(folder.file("heightmap.png")), "old heightmap");
        }
    }
}

// The console names its maps freely, folders included ("-gmaps/mars").
TEST(PlanetRunTest, FileNamesMayHoldFolders)
{
    TempFolder folder;
    // The subfolder exists before the run starts; this test does not cover one that is missing.
    std::filesystem::create_directory(folder.file("maps"));
    RunRequest request = smallRequest(folder.path, {});
    // The list is set directly because the file name, relative to the output folder, is given to
    // the writer's constructor.
    request.writers = {std::make_shared<BitmapWriter>(MapPicture::Ground, "maps/mars.bmp")};
    PlanetRun run(request);
    ASSERT_TRUE(run.execute());
    EXPECT_EQ(filesIn(folder.path), std::vector<std::string>{"maps"});
    EXPECT_EQ(filesIn(folder.file("maps")), std::vector<std::string>{"mars.bmp"});
}

TEST(PlanetRunTest, ProgressCoversEveryPhaseAndNeverFalls)
{
    TempFolder folder;
    PlanetRun run(smallRequest(folder.path, {OutputFormat::Png, OutputFormat::GeoTiff}));
    std::vector<RunProgress> reports;
    ASSERT_TRUE(run.execute([&reports](const RunProgress& report) { reports.push_back(report); }));
    ASSERT_FALSE(reports.empty());
    // Indexed by the phase's numeric value, so the phases must stay within 0 to 2. Another phase
    // needs a larger array and another term in the check below.
    bool seen[3] = {};
    float overall = 0.0f;
    for (const RunProgress& report : reports) {
        seen[static_cast<int>(report.phase)] = true;
        // Equal neighbours pass, so several reports may share one figure; only a step backwards
        // fails. Starting from zero also rules out a negative first report.
        EXPECT_GE(report.overall, overall) << report.message;
        overall = report.overall;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    EXPECT_EQ(reports.back().overall, 1.0f);
    EXPECT_EQ(filesIn(folder.path), (std::vector<std::string>{"composite.png", "ground.png", "layers.tif"}));
}

// Two files written at once. slow.dat completes only after fast.dat and
// after a report has named it, so when the reporting thread finishes
// fast.dat first, it must go on to name the file the other still writes.
// (The wait has a bound, so a run that never names it fails instead of
// hanging.)
struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool fastDone = false;
    bool slowNamed = false;
};

class MeetingWriter : public OutputWriter {
public:
    MeetingWriter(bool isSlow, Meeting& shared)
        : slow(isSlow)
        , meeting(shared)
    {
    }
    std::string fileName() const override { return slow ? "slow.dat" : "fast.dat"; }
    bool write(const std::string& path, const RunProducts&, std::string&) const override
    {
        std::unique_lock<std::mutex> lock(meeting.mutex);
        ++meeting.started;
        meeting.changed.notify_all();
        meeting.changed.wait_for(lock, std::chrono::seconds(10),
            [this] { return meeting.started == 2 && (!slow || (meeting.fastDone && meeting.slowNamed)); });
        if (!slow)
            meeting.fastDone = true;
        meeting.changed.notify_all();
        std::ofstream(path) << fileName();
        return true;
    }
    nlohmann::ordered_json description(const RunProducts&) const override { return {}; }
    double bytesNeeded(const MapRequest&, const WritingPlan&) const override { return 0.0; }

private:
    bool slow;
    Meeting& meeting;
};

TEST(PlanetRunTest, WritingReportsNameTheFileStillBeingWritten)
{
    // Either thread may take either file; a few runs see both orders.
    for (int attempt = 0; attempt < 4; ++attempt) {
        TempFolder folder;
        Meeting meeting;
        RunRequest request = smallRequest(folder.path, {});
        request.threads = 2;
        // The reporting thread mostly takes the first file.
        request.writers
            = {std::make_shared<MeetingWriter>(false, meeting), std::make_shared<MeetingWriter>(true, meeting)};
        PlanetRun run(request);
        // A report's message lives as long as the call.
        std::vector<std::pair<std::string, float>> writing;
        ASSERT_TRUE(run.execute([&](const RunProgress& report) {
            if (report.phase != RunProgress::Phase::Write)
                return;
            writing.emplace_back(report.message, report.overall);
            if (writing.back().first == "Writing slow.dat") {
                const std::lock_guard<std::mutex> lock(meeting.mutex);
                meeting.slowNamed = true;
                meeting.changed.notify_all();
            }
        }));
        ASSERT_GE(writing.size(), 2u);
        EXPECT_EQ(writing.back(), std::make_pair(std::string("Files written"), 1.0f));
        // slow.dat was named while it was written, whichever thread wrote it.
        EXPECT_TRUE(std::any_of(writing.begin(), writing.end() - 1, [](const auto& report) {
            return report.first == "Writing slow.dat" && report.second < 1.0f;
        })) << attempt;
    }
}

// Small maps are encoded on one thread; at 2048 the composite's bands and
// the GeoTIFF's rows of tiles are shared out between threads.
TEST(PlanetRunTest, SameFilesForAnyThreadCount)
{
    struct Size {
        int width;
        float zoom;
        std::vector<OutputFormat> formats;
    };
    const Size sizes[] = {
        {32, 1.0f,
            {OutputFormat::Png, OutputFormat::Heightmap, OutputFormat::GeoTiff, OutputFormat::GeoJson,
                OutputFormat::Html}},
        {2048, 16.0f, {OutputFormat::Png, OutputFormat::GeoTiff}},
    };
    for (const Size& size : sizes) {
        TempFolder one;
        TempFolder three;
        for (const auto& [folder, threads] : {std::pair{&one, 1}, std::pair{&three, 3}}) {
            RunRequest request = smallRequest(folder->path, size.formats);
            request.map.mapWidth = size.width;
            request.map.mapHeight = size.width / 2;
            request.map.zoom = size.zoom;
            request.threads = threads;
            PlanetRun run(request);
            ASSERT_TRUE(run.execute());
        }
        for (const std::string& name : filesIn(one.path))
            EXPECT_TRUE(bytesOf(one.file(name)) == bytesOf(three.file(name))) << size.width << " " << name;
    }
}

TEST(PlanetRunTest, OutputFolderIsCreatedUnlessAFileIsInTheWay)
{
    TempFolder folder;
    // An empty string means success. Both missing levels are made in one call, and the repeat
    // below shows that an existing folder is no error.
    EXPECT_EQ(prepareOutputFolder(folder.file("a/b")), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("a/b")));
    EXPECT_EQ(prepareOutputFolder(folder.file("a/b")), "");
    std::ofstream(folder.file("plain")) << "x";
    const std::string reason = prepareOutputFolder(folder.file("plain"));
    EXPECT_NE(reason.find("plain"), std::string::npos) << reason;
    EXPECT_NE(reason.find("is a file"), std::string::npos) << reason;
}

TEST(PlanetRunTest, GridTooLargeIsRefusedBeforeAnyWork)
{
    TempFolder folder;
    RunRequest request = smallRequest(folder.path, {OutputFormat::Json});
    // Each side fits a 32-bit int, whose limit is 2147483647, but their product, 2 x 10^18, does
    // not. Size sums must be done in a wider type for the refusal to come about.
    request.map.mapWidth = 2000000000;
    request.map.mapHeight = 1000000000;
    request.map.zoom = 0.001f;
    PlanetRun run(request);
    const RunOutcome outcome = run.execute();
    // Either refusal will do: the size limit or the memory check may be the one to stop the run.
    EXPECT_TRUE(
        outcome.failure == RunOutcome::Failure::TooLarge || outcome.failure == RunOutcome::Failure::OutOfMemory);
    EXPECT_TRUE(filesIn(folder.path).empty());
}

// A run of a finished planet, made after another planet has replaced the
// engine's river thresholds, writes every file the run that made it wrote,
// in the built-in map and through PROJ; that run released its grid.
class FinishedPlanetRunTest : public ::testing::TestWithParam<const char*> { };

TEST_P(FinishedPlanetRunTest, WritesWhatTheRunThatMadeItWrote)
{
    const std::vector<OutputFormat> formats = {OutputFormat::Png, OutputFormat::Bmp, OutputFormat::Heightmap,
        OutputFormat::GeoTiff, OutputFormat::GeoJson, OutputFormat::Json};
    TempFolder made;
    TempFolder fromFinished;
    RunRequest request = smallRequest(made.path, formats);
    request.map.variant = EngineVariant::Desktop;
    request.map.projection = GetParam();
    PlanetRun maker(request);
    ASSERT_TRUE(maker.execute());
    const std::shared_ptr<const FinishedPlanet> finished = maker.finishedPlanet();
    ASSERT_TRUE(finished);
    EXPECT_EQ(maker.planet().points, nullptr); // the grid went once the planet was finished
    EXPECT_EQ(finished->values().slotCount(), 10 * finished->shape().pointsPerDiamond);

    RunRequest other = smallRequest("", {});
    other.map.seed = 7;
    PlanetRun otherRun(other);
    ASSERT_TRUE(otherRun.execute());
    const float ownLow = finished->params().riverFlowLow;
    ASSERT_NE(otherRun.params().riverFlowLow, ownLow);

    RunRequest again;
    again.map.projection = GetParam(); // the rest is the planet's own
    again.folder = fromFinished.path;
    again.writers = writersFor(formats);
    std::vector<RunProgress> reports;
    ASSERT_TRUE(PlanetRun(finished, again).execute([&reports](const RunProgress& r) { reports.push_back(r); }));
    EXPECT_EQ(finished->params().riverFlowLow, ownLow); // a later planet leaves this one's thresholds alone
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.front().phase, RunProgress::Phase::Generate);
    EXPECT_EQ(reports.back().overall, 1.0f);

    const std::vector<std::string> names = filesIn(made.path);
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(filesIn(fromFinished.path), names);
    for (const std::string& name : names)
        EXPECT_EQ(bytesOf(fromFinished.file(name)), bytesOf(made.file(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(Projections, FinishedPlanetRunTest, ::testing::Values("equirectangular", "mollweide"),
    NamedBy([](const char* projection) { return projection; }));

// A front end's tests replace the engine and the memory figure.
TEST(PlanetRunTest, InjectedEngineAndMemoryFigureAreUsed)
{
    TempFolder folder;
    RunRequest request = smallRequest(folder.path, {OutputFormat::Bmp});
    // Replaces the figure for free memory with 1 KiB, so the run is refused at the memory check
    // whatever the machine has.
    request.availableMemory = [] { return 1024.0; };
    PlanetRun starved(request);
    const RunOutcome refused = starved.execute();
    EXPECT_EQ(refused.step, RunOutcome::Step::MemoryCheck);
    EXPECT_EQ(refused.bytesNeeded, starved.bytesNeeded());
    EXPECT_EQ(refused.bytesAvailable, 1024.0);

    request.availableMemory = {};
    int calls = 0;
    // The comma counts the call and then returns false, which the run must report as running out
    // of memory in the generating step.
    request.generate = [&calls](Planet&, PlanetParams&, ProgressCallback) { return ++calls, false; };
    const RunOutcome failed = PlanetRun(request).execute();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(failed.step, RunOutcome::Step::Generate);
    EXPECT_EQ(failed.failure, RunOutcome::Failure::OutOfMemory);
    EXPECT_TRUE(filesIn(folder.path).empty());
}

// Written in order, a failure leaves the files after it as they were and
// says which file failed, why, and how many were written before it.
TEST(PlanetRunTest, InOrderWritingStopsAtTheFailingFile)
{
    for (const bool failFirst : {true, false}) {
        TempFolder folder;
        std::ofstream(folder.file("composite.bmp")) << "old";
        RunRequest request = smallRequest(folder.path, {});
        const auto ground = std::make_shared<BitmapWriter>(MapPicture::Ground, "ground.bmp");
        const auto broken = std::make_shared<FailingWriter>();
        // The order is broken, ground, composite or ground, broken, composite. The casts give both
        // arms of each choice one pointer type.
        request.writers = {failFirst ? std::shared_ptr<const OutputWriter>(broken) : ground,
            failFirst ? std::shared_ptr<const OutputWriter>(ground) : broken,
            std::make_shared<BitmapWriter>(MapPicture::Composite, "composite.bmp")};
        request.writeInOrder = true;
        const RunOutcome outcome = PlanetRun(request).execute();
        EXPECT_EQ(outcome.step, RunOutcome::Step::Write);
        EXPECT_EQ(outcome.path, folder.path + "/broken.dat");
        EXPECT_EQ(outcome.reason, "No space left on device");
        // Counts the files finished before the failing one: none when it comes first, one when the
        // ground map precedes it.
        EXPECT_EQ(outcome.filesWritten, failFirst ? 0 : 1);
        EXPECT_EQ(bytesOf(folder.file("composite.bmp")), "old");
        // Unlike a run that places its files as one set, writing in order keeps what was finished:
        // ground.bmp stays if it came before the failure and is never begun if it came after.
        EXPECT_EQ(std::filesystem::exists(folder.file("ground.bmp")), !failFirst);
    }
}

} // namespace
