#pragma once
#include <string>

// The three standard streams of geoweave.
//
// A stream the shell closed (">&-") leaves its descriptor free, and the next
// file the run opens would take it: the list of files, or an error message,
// would then be written into a map. guardStandardStreams, called first,
// puts /dev/null in any closed one and remembers that standard output was
// closed, so that text meant for it still fails as it would have.

// Fills closed descriptors 0, 1 and 2 with /dev/null.
void guardStandardStreams();

// Prints text on standard output, keeping the system's reason of the first
// failure for standardOutputReached.
void printStandardOutput(const std::string& text);

// Flushes standard output now (a line that must show at once), keeping the
// system's reason of the first failure for standardOutputReached.
void flushStandardOutput();

// "" when everything printed on standard output so far reached it (printed:
// the program has printed something there), else "Cannot write standard
// output: " and the system's reason.
std::string standardOutputProblem(bool printed);

// Whether everything printed on standard output reached it (printed: the
// program has printed something there). Otherwise says why on standard
// error, after "geoweave: ", and returns false: the program then ends with
// status 1.
bool standardOutputReached(bool printed);
