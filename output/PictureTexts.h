#pragma once
// The text chunks every PNG of a run carries, so that a picture on its own
// says what made it: "Software" (Geoweave), "Seed" (the seed in decimal) and
// "Settings" (planet.json's settings on one line, as JSON in plain ASCII, any
// other character escaped as \uXXXX, since PNG text is Latin-1).
#include <string>
#include <utility>
#include <vector>

#include "OutputWriter.h"

std::vector<std::pair<std::string, std::string>> pictureTexts(const RunProducts& products);
