#pragma once
// Before a run that writes bitmaps: can every output be written at all?
#include "RunSettings.h"

// Tries each kind of output file the run will write (the first frame pair
// with -v, the two maps with -o): its folder must take a new file and an
// existing file of its name must be a regular, writable one. Prints the
// "Cannot write" message of the first that fails and returns false, so a
// long generation does not end in a file that could never be written.
bool outputsCanBeWritten(const RunSettings& settings, const FrameContext& frames);
