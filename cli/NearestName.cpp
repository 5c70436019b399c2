/*
 * Scores the typed name against each candidate with a case-blind edit distance, keeping the
 * closest one within a limit set by the typed length.
 */
#include "NearestName.h"

#include <algorithm>
#include <cctype>

namespace {

char folded(char c)
{
    // A negative char passed straight to tolower would be undefined behaviour.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

int editDistance(const std::string& a, const std::string& b)
{
    // Three rows of the (|a| + 1) x (|b| + 1) table of distances between
    // prefixes: the one being filled and the two above it (a swap looks two
    // rows back).
    const std::size_t columns = b.size() + 1;
    std::vector<int> before(columns), above(columns), row(columns);
    for (std::size_t j = 0; j < columns; ++j)
        above[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j < columns; ++j) {
            const bool same = folded(a[i - 1]) == folded(b[j - 1]);
            row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + (same ? 0 : 1)});
            // For "widht" against "width", the last cell takes before[3] + 1 = 1, where the three
            // edits above give 2.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // After both swaps row holds the oldest values, which the next pass overwrites in full.
        std::swap(before, above);
        std::swap(above, row);
    }
    // The last filled row was swapped into above; with a empty, it still holds the starting row,
    // giving b.size().
    return above[b.size()];
}

std::string nearestName(const std::string& typed, const std::vector<std::string>& candidates)
{
    const int allowed = std::clamp(static_cast<int>(typed.size()) / 3, 1, 3);
    const std::string* best = nullptr;
    // Starting one past the limit lets the strict comparison below reject distant names too.
    int bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const int distance = editDistance(typed, candidate);
        if (distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    return best ? *best : std::string();
}
