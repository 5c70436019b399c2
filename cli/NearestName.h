#pragma once
// "Did you mean" hints: the known name nearest to a mistyped one.
//
// Nearness is the edit distance with letters compared without regard to
// case: each inserted, deleted or replaced letter, and each swap of two
// neighbouring letters, counts 1 ("widht" is 1 from "width", "molweide" 1
// from "mollweide", "mercator" 0 from "Mercator").
#include <string>
#include <vector>

int editDistance(const std::string& a, const std::string& b);

// The candidate nearest to typed when it is near enough to be a slip: at
// most one edit for every three letters typed (at least one edit, at most
// three). The first of equally near candidates wins, so a list puts the
// names it prefers first. Empty when none is near enough.
std::string nearestName(const std::string& typed, const std::vector<std::string>& candidates);
