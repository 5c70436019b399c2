// The early output check (see OutputCheck.h). Each name is opened the way the
// bitmap writer opens it, as a replacement file, and dropped unwritten: the
// temporary file is removed and an existing file is not touched.
#include "OutputCheck.h"

#include <string>
#include <vector>

#include "ReplacementFile.h"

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
    for (const std::string& name : names) {
        const ReplacementFile trial(name.c_str());
        if (!trial.stream()) {
            printCannotWrite(name, trial.error());
            return false;
        }
    }
    return true;
}
