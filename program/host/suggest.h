// Suggestions for a mistyped word: the commands, options or names nearest to it.
#ifndef RIGMINT_PROGRAM_HOST_SUGGEST_H
#define RIGMINT_PROGRAM_HOST_SUGGEST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rigmint {

// The edits that take `a` to `b`: a byte inserted, removed or replaced, or two neighbours
// swapped (each edited once at most).
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidates `word` most likely meant, in the candidates' order: those that differ from it
// only in case; else those it begins (two bytes at least, dashes aside); else those at the
// least edit distance, ignoring case, within a quarter of its length (dashes aside; one edit
// for three to seven bytes, none below). Empty when none is near.
std::vector<std::string> nearestWords(const std::string& word,
                                      const std::vector<std::string>& candidates);

// " (did you mean 'A'?)", " (did you mean 'A' or 'B'?)", ...; "" for none. At most `limit`
// are named.
std::string didYouMean(const std::vector<std::string>& suggestions, std::size_t limit = 4);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_SUGGEST_H
