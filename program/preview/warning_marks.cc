/*
 * Builds a short text for each warning of an analysis and pairs it with the warning's position.
 * The text comes from the warning's own message when there is one, otherwise from its cause, and
 * failing that from its kind and bones. Long lists are cut, and the mend is appended last
 * whichever way the line began.
 */
#include "program/preview/warning_marks.h"

#include <cstddef>

namespace rigmint::preview {
namespace {

// Lists are cut after this many items: the legend has one line for each warning.
constexpr std::size_t kListed = 6;

template <class T, class F>
std::string listed(const std::vector<T>& items, F&& text) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < kListed; ++i) {
    out.append(i == 0 ? "" : ", ").append(text(items[i]));
  }
  // Eight items read as the first six, then "and 2 more".
  if (items.size() > kListed) {
    out.append(" and ").append(std::to_string(items.size() - kListed)).append(" more");
  }
  return out;
}

std::string pointList(const std::vector<long long>& points) {
  return (points.size() == 1 ? "point " : "points ") +
         listed(points, [](long long p) { return std::to_string(p); });
}

std::string boneList(const rig::Rig& rig, const std::vector<int>& bones) {
  return listed(bones, [&](int b) {
    // An index outside the rig's bones shows as "?" instead of reading past the vector.
    return b >= 0 && static_cast<std::size_t>(b) < rig.bones.size()
               ? rig.name(rig.bones[static_cast<std::size_t>(b)])
               : std::string("?");
  });
}

// The sentence of a warning known from the skeleton up to where it goes on to explain: its
// first ": " or "; " outside brackets.
std::string headOf(const std::string& message) {
  // Counts open brackets, so "a (b: c): d" is cut to "a (b: c)"; an unmatched closing bracket is
  // ignored.
  int depth = 0;
  for (std::size_t i = 0; i + 1 < message.size(); ++i) {
    const char c = message[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    // The space is required, so "x:y" stays whole.
    if (depth == 0 && (c == ':' || c == ';') && message[i + 1] == ' ') return message.substr(0, i);
  }
  return message;
}

}  // namespace

std::string warningLine(const rig::Rig& rig, const rig::Warning& w) {
  std::string line;
  if (!w.message.empty()) {
    line = std::string(rig::warningName(w.kind)) + ": " + headOf(w.message);
  } else if (w.cause == "unmerged") {
    line = "unmerged: " + pointList(w.points) + " at one place";
  } else if (w.cause == "repeated") {
    line = "repeated: " + pointList(w.points) + " more than once in one polygon";
  } else {
    line = std::string(rig::warningName(w.kind)) + ": " + boneList(rig, w.bones);
    if (w.kind == rig::WarningKind::kCoincidentControlBones) line += " at one place";
    if (w.kind == rig::WarningKind::kDanglingTransform) line += " ends at no control bone";
    // Here the points only add to the bones, so they are left out when there are none.
    if (!w.points.empty()) line += " (" + pointList(w.points) + ")";
  }
  if (!w.mend.empty()) line += " (" + w.mend + ")";
  return line;
}

std::vector<WarningMark> warningMarks(const rig::Rig& rig, const rig::RigAnalysis& analysis,
                                      std::size_t described) {
  std::vector<WarningMark> marks;
  marks.reserve(analysis.warnings.size());
  for (const rig::Warning& w : analysis.warnings) {
    // The number of marks so far is this warning's index; later ones keep their place with an
    // empty line, so marks and warnings stay aligned.
    marks.push_back(
        {w.position, marks.size() < described ? warningLine(rig, w) : std::string(), w.placed});
  }
  return marks;
}

}  // namespace rigmint::preview
