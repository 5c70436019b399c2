// The early output check (see OutputCheck.h). Each name is opened the way the
// bitmap writer opens it, as a replacement file, and dropped unwritten: the
// temporary file is removed and an existing file is not touched. What a
// killed run left beside the frames (its staging folders, known by their
// markers) goes first; the -o pair's folder is cleared by its set.
#include "OutputCheck.h"

#include <string>
#include <vector>

#include "ReplacementFile.h"
#include "RunFolders.h"

bool outputsCanBeWritten(const RunSettings& settings, const FrameContext& frames)
{
    std::vector<std::string> names;
    if (settings.framesOn) {
        names.push_back(frameName(frames.groundPattern, 0));
        names.push_back(frameName(frames.compositePattern, 0));
    }
    if (settings.finalMaps) {
        names.push_back(settings.imageName);
        names.push_back(CompositeName);
    }
    if (settings.framesOn) {
        RunFolders::clearAbandonedBeside(names[0]);
        RunFolders::clearAbandonedBeside(names[1]);
    }
    for (const std::string& name : names) {
        const ReplacementFile trial(name.c_str());
        if (!trial.stream()) {
            printCannotWrite(name, trial.error());
            return false;
        }
    }
    return true;
}
