/*
 * Suggests the nearest known name by case-folded Levenshtein distance. A candidate is accepted
 * only within a tolerance that grows with the name's length.
 */
#include "config/name_suggestion.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace {

char Folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Levenshtein distance, case folded.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // Only one row of the distance table is kept; diagonal holds the previous row's value at j-1
    // before that value is overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates)
{
    // A third of the name may be wrong, at least two characters.
    const std::size_t tolerance = std::max<std::size_t>(2, (name.size() + 2) / 3);
    std::optional<std::string> best;
    std::size_t bestDistance = tolerance + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = EditDistance(name, candidate);
        // Strictly less keeps the earlier of equal candidates. Starting one above the tolerance
        // admits distances equal to it, and an empty candidate list gives nullopt.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
