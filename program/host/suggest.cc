/*
 * Picks the known words closest to a mistyped one and phrases them as a hint. nearestWords
 * compares lowercase copies but returns candidates in their own spelling, sorting them into three
 * groups and giving back the first that is not empty. editDistance ranks the last group, with
 * leading dashes removed from both words. didYouMean turns such a list into text.
 */
#include "program/host/suggest.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "program/text/reader_text.h"

namespace rigmint {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view withoutDashes(std::string_view text) {
  // For an empty or all-dash text the search gives npos; the clamp to size() then leaves an empty
  // view.
  text.remove_prefix(std::min(text.find_first_not_of('-'), text.size()));
  return text;
}

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: the one before the last, the last and the one being filled.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
      // Swapped neighbours cost one edit on top of the prefixes before both: "ab" to "ba" gives 1,
      // not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // The finished row becomes last and the old last becomes before; the oldest is reused, as the
    // next pass overwrites it.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::vector<std::string> nearestWords(const std::string& word,
                                      const std::vector<std::string>& candidates) {
  const std::string low = lowered(word);
  const std::string_view bare = withoutDashes(low);
  std::vector<std::string> sameButCase, begun, near;
  // A word of one or two bytes is too short to tell a slip from another word.
  const std::size_t cutOff = bare.size() < 3 ? 0 : std::max<std::size_t>(1, bare.size() / 4);
  std::size_t best = std::numeric_limits<std::size_t>::max();
  for (const std::string& candidate : candidates) {
    const std::string other = lowered(candidate);
    if (other == low) {
      if (candidate != word) sameButCase.push_back(candidate);
      continue;
    }
    if (bare.size() >= 2 && other.starts_with(low)) begun.push_back(candidate);
    const std::size_t d = editDistance(bare, withoutDashes(other));
    // Ties stay, and a smaller distance drops earlier finds. An eight-byte word allows two edits.
    if (d > cutOff || d > best) continue;
    if (d < best) near.clear();
    best = d;
    near.push_back(candidate);
  }
  if (!sameButCase.empty()) return sameButCase;
  if (!begun.empty()) return begun;
  return near;
}

std::string didYouMean(const std::vector<std::string>& suggestions, std::size_t limit) {
  if (suggestions.empty()) return "";
  const std::size_t named = std::min(suggestions.size(), limit);
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < named; ++i) {
    // With six suggestions and a limit of 4, commas separate the four names and "or 2 more"
    // follows.
    if (i > 0) text += i + 1 == named && named == suggestions.size() ? " or " : ", ";
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
    text.append("'").append(shown(suggestions[i])).append("'");
  }
  if (named < suggestions.size())
    text.append(" or ").append(std::to_string(suggestions.size() - named)).append(" more");
  return text + "?)";
}

}  // namespace rigmint
