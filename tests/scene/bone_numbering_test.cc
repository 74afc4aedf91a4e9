/*
 * Checks the bone numbers that numberControlBones writes into the points of a run, and the count
 * of bones it returns. Each table row is turned into chains, numbered once, and read back into
 * nested lists shaped like the expected ones.
 */
#include "plugin/scene/bone_numbering.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene_test_support.h"

namespace {

using scene_test::idChain;
using scene_test::runOf;

struct NumberingCase {
  const char* name;
  std::vector<std::vector<int>> chains;   // point identifiers, already in writing order
  std::vector<std::vector<int>> numbers;  // boneNumber of each point afterwards
  // Inherited numbers do not count: chains 1 2 3 and 3 4 show five numbers but make four bones.
  int32_t newBones;
};

const NumberingCase kCases[] = {
    {"separate chains", {{1, 2, 3}, {4, 5}}, {{1, 2, 3}, {4, 5}}, 5},
    {"a later chain starts on an earlier one", {{1, 2, 3}, {3, 4}}, {{1, 2, 3}, {3, 4}}, 4},
    {"a branch off the middle", {{1, 2, 3}, {2, 4}}, {{1, 2, 3}, {2, 4}}, 4},
    {"a point repeated within its chain gets a second bone", {{1, 2, 1}}, {{1, 2, 3}}, 3},
    // Point 1 has bones 2 and 5 in the first chain; the last occurrence wins.
    {"the last earlier occurrence wins", {{9, 1, 2, 2, 1}, {1, 5}}, {{1, 2, 3, 4, 5}, {5, 6}}, 6},
    {"later chains inherit that last bone too",
     {{1, 1}, {7}, {1, 8}, {1}},
     {{1, 2}, {3}, {2, 4}, {2}},
     4},
    {"chains without points are skipped", {{}, {1}, {}, {1, 2}}, {{}, {1}, {}, {1, 2}}, 2},
    {"no chains", {}, {}, 0},
};

TEST(BoneNumbering, NumbersFollowTheLastEarlierOccurrence) {
  for (const NumberingCase& c : kCases) {
    std::vector<Chain> chains;
    for (const std::vector<int>& ids : c.chains) chains.push_back(idChain('c', ids));
    RunState run = runOf(std::move(chains));
    // The call fills in boneNumber on the run's own points, so it has to come before the loop that
    // collects them.
    EXPECT_EQ(c.newBones, numberControlBones(run)) << c.name;
    std::vector<std::vector<int>> numbers;
    for (const Chain& chain : run.chains) {
      // Added before the points are read, so an empty chain still leaves an empty list in its
      // place.
      numbers.emplace_back();
      for (const ChainPoint& point : chain.points) numbers.back().push_back(point.boneNumber);
    }
    EXPECT_EQ(c.numbers, numbers) << c.name;
  }
}

}  // namespace
