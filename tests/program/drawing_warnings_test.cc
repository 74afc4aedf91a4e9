// The warnings only the skeleton can tell: a drawing that splits into several hierarchies, loops,
// faces and no bones, as convert prints them and as inspect reports them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/program/run_rigmint.h"
#include "tests/readers/reader_test_support.h"

namespace rigmint::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using DrawingWarnings = WorkDir;

// The OBJ lines of chains of point numbers.
std::string objLines(const std::vector<std::vector<int>>& chains) {
  std::string obj;
  for (const std::vector<int>& chain : chains) {
    obj += "l";
    for (const int p : chain) obj += " " + std::to_string(p);
    obj += "\n";
  }
  return obj;
}

// The split-hierarchy warnings convert prints for `file` and those inspect reports, their
// sentences one a line.
struct Splits {
  std::string told, found;
};
Splits splitsOf(const fs::path& dir, const std::string& file) {
  const Result converted = run(dir, {"convert", file, "-o", "scene.lws"});
  const Result inspected = run(dir, {"inspect", file});
  EXPECT_EQ(converted.status, 0);
  Splits s;
  for (std::size_t at = 0; (at = converted.err.find("split-hierarchy: ", at)) != std::string::npos;)
    s.told += converted.err.substr(at + 17, converted.err.find('\n', at) - at - 16), at += 17;
  for (std::size_t at = 0;
       (at = inspected.out.find("split-hierarchy at ", at)) != std::string::npos;) {
    const std::size_t line = inspected.out.find("\n    ", at) + 5;
    s.found += inspected.out.substr(line, inspected.out.find('\n', line) - line + 1);
    at = line;
  }
  return s;
}

// Pelvis 1, chest 2, head 3, feet 4 and 5, hands 6 and 7, the edges pointing every way.
const std::string kFigure =
    "v 0 1 0\nv 0 2 0\nv 0 3 0\nv -1 0 0\nv 1 0 0\nv -1 2.5 0\nv 1 2.5 0\n"
    "l 2 1\nl 1 4\nl 5 1\nl 2 3\nl 6 2\nl 2 7\n";

TEST_F(DrawingWarnings, ConvertAndInspectSayWhatWentWrong) {
  struct Case {
    const char* what;
    std::string obj;
    std::vector<std::string> options;
    std::string convertErr;  // what convert prints after "rigmint: warning: a.obj: "
    std::string inspected;   // inspect's lines of the warning; "" for no warning at all
  };
  const Case cases[] = {
      {"edges pointing toward each other",
       kFigure,
       {},
       "split-hierarchy: one connected drawing gives 2 hierarchies, from points 6, 5: its "
       "segments point toward each other (--tree makes one)\n",
       "warnings: 1\n  split-hierarchy at (-1, 2.5, 0): CONTROL1, CONTROL3\n    one connected "
       "drawing gives 2 hierarchies, from points 6, 5: its segments point toward each other "
       "(--tree makes one)\n"},
      {"--tree makes one", kFigure, {"--tree"}, "", ""},
      // The plug-in's ordering splits chains drawn (1, 2), (4, 3), (3, 1), pointing one way.
      {"a split the chains' order makes",
       "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nl 1 2\nl 4 3\nl 3 1\n",
       {},
       "split-hierarchy: one connected drawing gives 2 hierarchies, from points 3, 4: its "
       "segments point toward each other (--tree makes one)\n",
       "warnings: 1\n  split-hierarchy at (2, 0, 0): CONTROL1, CONTROL3\n    one connected "
       "drawing gives 2 hierarchies, from points 3, 4: its segments point toward each other "
       "(--tree makes one)\n"},
      {"a loop through shared joints",
       "v 0 0 0\nv 0 1 0\nv 1 2 0\nv -1 2 0\nl 1 2\nl 2 3\nl 3 4\nl 2 4\n",
       {},
       "closed-loop: 1 segment closes a loop in one drawing (the first from point 2 to 4): a "
       "hierarchy has no loops, so the plug-in ends each on a joint it has made already, or "
       "repeats a point of the polygon\n",
       "warnings: 1\n  closed-loop at (-1, 2, 0): CONTROL2, CONTROL3\n    1 segment closes a "
       "loop"},
      {"faces among lines",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 5 5 5\nf 1 2 3\nl 3 4\np 4\n",
       {},
       "closed-polygons: 1 of the 3 polygons selected is a face of three or more points (the "
       "first: points 1, 2, 3); their closing edges are not bones\n",
       "  closed-polygons at (0, 0, 0): CONTROL1, CONTROL2, CONTROL3\n    1 of the 3 polygons"},
      {"a mesh, which closes loops too",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n",
       {},
       "closed-loop: 1 segment closes a loop in one drawing (the first from point 1 to 3): a "
       "hierarchy has no loops, so the plug-in ends each on a joint it has made already, or "
       "repeats a point of the polygon\nrigmint: warning: a.obj: closed-polygons: 2 of the 2 "
       "polygons selected are faces of three or more points (the "
       "first: points 1, 2, 3); their closing edges are not bones; the file looks like a mesh "
       "rather than a skeleton\n",
       "; the file looks like a mesh rather than a skeleton\n"},
      {"points only",
       "v 0 0 0\nv 1 0 0\np 1 2\n",
       {},
       "no-bones: the selection gave no segment (2 polygons of fewer than two points), so the "
       "scene has no bones\n",
       "warnings: 1\n  no-bones\n    the selection gave no segment"},
      // (A --select of a name no polygon has is refused: see convert_examples_test.)
      {"no polygon at all",
       "v 0 0 0\nv 1 0 0\n",
       {},
       "no-bones: no polygon was selected, so the scene has no bones\n",
       "  no-bones\n    no polygon was selected, so the scene has no bones\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir_ / "a.obj", c.obj);
    std::vector<std::string> args = {"convert", "a.obj", "-o", "a.lws"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result converted = run(dir_, args);
    EXPECT_EQ(converted.status, 0);
    std::string expected;
    if (!c.convertErr.empty()) expected = "rigmint: warning: a.obj: " + c.convertErr;
    EXPECT_EQ(converted.err, expected);
    args = {"inspect", "a.obj"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result inspected = run(dir_, args);
    EXPECT_EQ(inspected.status, 0);
    if (c.inspected.empty()) {
      EXPECT_THAT(inspected.out, HasSubstr("warnings: none\n"));
    } else {
      EXPECT_THAT(inspected.out, HasSubstr(c.inspected));
    }
  }
}

// A warning in short: its kind, and for a loop how many segments close loops and the first of
// them ("closed-loop 2 (3 to 1)"), for coincident bones the cause.
std::string shortWarning(const std::string& kind, const std::string& message,
                         const std::string& cause) {
  if (kind == "coincident-control-bones") return kind + " " + cause;
  if (kind != "closed-loop") return kind;
  const std::size_t from = message.find("(the first from point ");
  return kind + " " + message.substr(0, message.find(' ')) + " (" +
         message.substr(from + 22, message.find(')', from) - from - 22) + ")";
}

// Every loop is told once, by convert (plain and --tree) and by inspect, with its closing
// segment; a segment drawn twice is none.
TEST_F(DrawingWarnings, EveryLoopIsToldOnce) {
  struct Case {
    const char* what;
    std::string obj;
    std::vector<std::string> tree;  // the options that make one hierarchy
    std::string plain, treed;       // the warnings in short, one a line, without and with them
  };
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string loop = "closed-loop 1 (3 to 1)\n";
  const Case cases[] = {
      {"a loop as one polygon", triangle + "l 1 2 3 1\n", {"--tree"}, loop, loop},
      {"a loop as three edges", triangle + "l 1 2\nl 2 3\nl 3 1\n", {"--tree"}, loop, loop},
      {"a loop reached from a root off it",
       "v 0 -1 0\nv 0 0 0\nv 1 1 0\nv -1 1 0\nl 1 2\nl 2 3\nl 3 4\nl 4 2\n",
       {"--tree", "--root", "1"},
       "split-hierarchy\nclosed-loop 1 (4 to 2)\n",
       "closed-loop 1 (4 to 2)\n"},
      {"a figure-eight",
       "v 0 0 0\nv 1 1 0\nv -1 1 0\nv 1 -1 0\nv -1 -1 0\nl 1 2 3 1\nl 1 4 5 1\n",
       {"--tree"},
       "closed-loop 2 (3 to 1)\n",
       "closed-loop 2 (3 to 1)\n"},
      // --tree runs a chain out along it and back: a point repeated, but no loop.
      {"a segment drawn twice",
       triangle + "l 1 2 3\nl 3 2\n",
       {"--tree"},
       "",
       "coincident-control-bones repeated\n"},
  };
  for (const Case& c : cases) {
    writeFile(dir_ / "a.obj", c.obj);
    for (const bool tree : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (tree ? " with --tree" : ""));
      const std::vector<std::string> options = tree ? c.tree : std::vector<std::string>{};
      std::vector<std::string> args = {"convert", "a.obj", "-o", "a.lws"};
      args.insert(args.end(), options.begin(), options.end());
      const Result converted = run(dir_, args);
      ASSERT_EQ(converted.status, 0) << converted.err;
      std::string told;
      const std::string prefix = "rigmint: warning: a.obj: ";
      for (std::size_t at = 0; at < converted.err.size();) {
        const std::size_t end = converted.err.find('\n', at);
        const std::string line = converted.err.substr(at, end - at);
        ASSERT_EQ(line.substr(0, prefix.size()), prefix) << converted.err;
        const std::size_t colon = line.find(':', prefix.size());
        told += shortWarning(line.substr(prefix.size(), colon - prefix.size()),
                             line.substr(colon + 2), "") +
                "\n";
        at = end + 1;
      }
      args = {"inspect", "a.obj", "--json"};
      args.insert(args.end(), options.begin(), options.end());
      const Result inspected = run(dir_, args);
      ASSERT_EQ(inspected.status, 0) << inspected.err;
      std::string found;
      const nlohmann::json report = nlohmann::json::parse(inspected.out);
      for (const nlohmann::json& w : report["warnings"]) {
        found += shortWarning(w["kind"], w.value("message", ""), w.value("cause", "")) + "\n";
      }
      const std::string& expected = tree ? c.treed : c.plain;
      EXPECT_EQ(found, expected);
      // convert tells only what needs the skeleton: not the coincident bones.
      EXPECT_EQ(told, expected.starts_with("coincident") ? "" : expected);
    }
  }
}

// Random drawings of chains in shuffled order, branching anywhere on each other: convert,
// which follows the plug-in's rules without reading the scene back, names the same split
// drawings and roots as inspect, which reads it.
TEST_F(DrawingWarnings, ConvertTellsTheSplitsInspectFinds) {
  std::mt19937 random(23);
  int splits = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string obj;
    std::vector<std::vector<int>> chains;
    int points = 0;
    for (int drawing = 0; drawing < 2; ++drawing) {
      const std::size_t first = chains.size();
      for (int c = 0; c < 3 + static_cast<int>(random() % 8); ++c) {
        std::vector<int> chain;
        if (chains.size() > first) {
          const std::vector<int>& on = chains[first + random() % (chains.size() - first)];
          chain.push_back(on[random() % on.size()]);
        }
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
          obj += "v " + std::to_string(points) + " " + std::to_string(drawing) + " 0\n";
          chain.push_back(++points);
        }
        if (random() % 4 == 0) std::reverse(chain.begin(), chain.end());
        chains.push_back(chain);
      }
    }
    std::shuffle(chains.begin(), chains.end(), random);
    obj += objLines(chains);
    writeFile(dir_ / "r.obj", obj);
    const Splits s = splitsOf(dir_, "r.obj");
    EXPECT_EQ(s.told, s.found) << obj;
    splits += !s.found.empty();
  }
  EXPECT_GT(splits, 10);  // the drawings do split, often
}

// Thousands of chains, where convert works out its warnings while the plug-in runs: drawings
// whose chains all start on one point (stars, one-point polygons on one point), which never
// split, among the chains of a drawing that does, all in shuffled order.
TEST_F(DrawingWarnings, LargeDrawingsSplitAsInspectFinds) {
  std::mt19937 random(5);
  std::string obj;
  std::vector<std::vector<int>> chains;
  int points = 0;
  auto point = [&](int drawing) {
    obj += "v " + std::to_string(points) + " " + std::to_string(drawing) + " 0\n";
    return ++points;
  };
  // A tree of 800 chains of ten segments, each from a point of an earlier one, some reversed.
  const std::size_t first = chains.size();
  for (int c = 0; c < 800; ++c) {
    std::vector<int> chain;
    if (chains.size() > first) {
      const std::vector<int>& on = chains[first + random() % (chains.size() - first)];
      chain.push_back(on[random() % on.size()]);
    }
    while (chain.size() < 11) chain.push_back(point(0));
    if (random() % 4 == 0) std::reverse(chain.begin(), chain.end());
    chains.push_back(chain);
  }
  // A star of 2,000 segments, 300 stars of three, and 200 one-point polygons on one point.
  for (int star = 0; star < 301; ++star) {
    const int centre = point(star + 1);
    for (int ray = 0; ray < (star == 0 ? 2000 : 3); ++ray)
      chains.push_back({centre, point(star + 1)});
  }
  const int alone = point(302);
  for (int c = 0; c < 200; ++c) chains.push_back({alone});
  std::shuffle(chains.begin(), chains.end(), random);
  obj += objLines(chains);
  writeFile(dir_ / "large.obj", obj);
  const Splits splits = splitsOf(dir_, "large.obj");
  EXPECT_EQ(splits.told, splits.found);
  EXPECT_THAT(splits.found, HasSubstr("hierarchies"));
  EXPECT_EQ(std::count(splits.found.begin(), splits.found.end(), '\n'), 1);  // the tree's
}

// An LWO skeleton's chains are faces too; only faces that share edges, as a mesh's do, are
// taken for faces there.
TEST_F(DrawingWarnings, LwoFacesCountWhereTheyShareAnEdge) {
  using namespace rigmint::test;
  const std::string points = pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  writeFile(dir_ / "chains.lwo",
            form("LWO2", points + pols("FACE", {{vx(0), vx(1), vx(2)}, {vx(2), vx(3)}})));
  writeFile(dir_ / "mesh.lwo",
            form("LWO2", points + pols("FACE", {{vx(0), vx(1), vx(2)}, {vx(0), vx(2), vx(3)}})));
  EXPECT_EQ(run(dir_, {"convert", "chains.lwo"}).err, "");
  EXPECT_THAT(run(dir_, {"convert", "mesh.lwo"}).err,
              HasSubstr("mesh.lwo: closed-polygons: 2 of the 2 polygons selected are faces"));
}

TEST_F(DrawingWarnings, InspectJsonCarriesTheCauseTheMessageAndTheMend) {
  writeFile(dir_ / "a.obj", kFigure + "v 0 0 0\nv 0 0 0\nl 8 1\nl 9 1\n");
  const Result r = run(dir_, {"inspect", "a.obj", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json warnings = nlohmann::json::parse(r.out)["warnings"];
  ASSERT_EQ(warnings.size(), 2u) << warnings;
  EXPECT_EQ(warnings[0]["kind"], "coincident-control-bones");
  EXPECT_EQ(warnings[0]["mend"], "--weld");
  EXPECT_EQ(warnings[1]["kind"], "split-hierarchy");
  EXPECT_EQ(warnings[1]["cause"], "opposed-segments");
  EXPECT_EQ(warnings[1]["mend"], "--tree");
  EXPECT_THAT(warnings[1]["message"].get<std::string>(), HasSubstr("gives 4 hierarchies"));
  EXPECT_EQ(warnings[1]["points"].size(), 4u);

  writeFile(dir_ / "p.obj", "v 0 0 0\np 1\n");
  const nlohmann::json none = nlohmann::json::parse(run(dir_, {"inspect", "p.obj", "--json"}).out);
  EXPECT_EQ(none["warnings"][0]["kind"], "no-bones");
  EXPECT_TRUE(none["warnings"][0]["position"].is_null());
}

}  // namespace
}  // namespace rigmint::testing
