// `rigmint inspect` end to end: small skeletons with and without --weld, scenes, the JSON
// report, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/program/run_rigmint.h"
#include "tests/readers/reader_test_support.h"

namespace rigmint::testing {
namespace {

using Inspect = WorkDir;

// Runs the built program on files written into a folder of the test's own, or on the examples and
// golden scenes, and compares exit status, standard output and standard error with exact text.
// Small skeletons pin down hierarchies, branch points and warnings; a long one pins down order;
// scenes must give the same report as the skeletons they came from. The JSON form is checked
// twice, once for its content and once byte for byte. A change of wording in the report or in a
// refusal therefore has to be made here as well.
TEST_F(Inspect, TellsHierarchiesBranchPointsAndWarningsOfSmallSkeletons) {
  struct Case {
    const char* what;
    std::string obj;
    std::string report;        // after the first line
    std::string weldedReport;  // the same with --weld, when it differs
  };
  const std::string one = "hierarchies: 1\n";
  // Depth counts the control bones on the longest way down, root included. In the Y, points 1, 3
  // and 5 share a place: unwelded they root three hierarchies of two bones, welded they are one
  // joint with three ends, so 4 bones of depth 2. The closed loop names three points but gets 4
  // bones, because its return to point 1 makes another. Welding the zero-length segment turns it
  // from points 2, 3 into 2, 2 and keeps its bone.
  const Case cases[] = {
      {"an unmerged Y: three chains from three points at one place",
       "v 0 1 0\nv 1 2 0\nv 0 1 0\nv -1 2 0\nv 0 1 0\nv 0 0 0\nl 1 2\nl 3 4\nl 5 6\n",
       "hierarchies: 3\n"
       "  CONTROL1: 2 control bones, depth 2\n"
       "  CONTROL3: 2 control bones, depth 2\n"
       "  CONTROL5: 2 control bones, depth 2\n"
       "branch points: none\nwarnings: 1\n"
       "  coincident-control-bones at (0, 1, 0): CONTROL1, CONTROL3, CONTROL5\n"
       "    unmerged: points 1, 3, 5 are distinct points at one position (--weld merges them)\n",
       one + "  CONTROL1: 4 control bones, depth 2\nbranch points: CONTROL1\nwarnings: none\n"},
      {"two chains from one point to two points at one place",
       "v 0 0 0\nv 0 1 0\nv 0 1 0\nl 1 2\nl 1 3\n",
       one + "  CONTROL1: 3 control bones, depth 2\nbranch points: CONTROL1\nwarnings: 1\n"
             "  coincident-control-bones at (0, 1, 0): CONTROL2, CONTROL3\n"
             "    unmerged: points 2, 3 are distinct points at one position (--weld merges them)\n",
       one + "  CONTROL1: 2 control bones, depth 2\nbranch points: CONTROL1\nwarnings: none\n"},
      {"a closed loop", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3 1\n",
       one + "  CONTROL1: 4 control bones, depth 4\nbranch points: none\nwarnings: 1\n"
             "  closed-loop at (0, 0, 0): CONTROL1, CONTROL3, CONTROL4\n"
             "    1 segment closes a loop in one drawing (the first from point 3 to 1): a "
             "hierarchy has no loops, so the plug-in ends each on a joint it has made already, "
             "or repeats a point of the polygon\n",
       ""},
      {"a zero-length segment", "v 0 0 0\nv 0 1 0\nv 0 1 0\nl 1 2 3\n",
       one + "  CONTROL1: 3 control bones, depth 3\nbranch points: none\nwarnings: 2\n"
             "  coincident-control-bones at (0, 1, 0): CONTROL2, CONTROL3\n"
             "    unmerged: points 2, 3 are distinct points at one position (--weld merges them)\n"
             "  zero-length-segment at (0, 1, 0): TRANS2 (points 2, 3)\n",
       one + "  CONTROL1: 3 control bones, depth 3\nbranch points: none\nwarnings: 2\n"
             "  coincident-control-bones at (0, 1, 0): CONTROL2, CONTROL3\n"
             "    repeated: point 2 occurs more than once in one polygon\n"
             "  zero-length-segment at (0, 1, 0): TRANS2 (points 2, 2)\n"},
      {"two separate skeletons", "v 0 0 0\nv 0 1 0\nv 5 0 0\nv 5 1 0\nv 5 2 0\nl 1 2\nl 3 4 5\n",
       "hierarchies: 2\n  CONTROL1: 2 control bones, depth 2\n  CONTROL3: 3 control bones, depth "
       "3\n"
       "branch points: none\nwarnings: none\n",
       ""},
      {"a branch", "v 0 0 0\nv 0 1 0\nv 0 2 0\nv 1 1 0\nl 1 2 3\nl 2 4\n",
       one + "  CONTROL1: 4 control bones, depth 3\nbranch points: CONTROL2\nwarnings: none\n", ""},
  };
  for (const Case& c : cases) {
    // The same name is written over for each case, so the folder holds this one file however many
    // cases have run.
    writeFile(dir_ / "skeleton.obj", c.obj);
    for (const bool weld : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (weld ? " --weld" : ""));
      std::vector<std::string> args = {"inspect", "skeleton.obj"};
      if (weld) args.push_back("--weld");
      const Result r = run(dir_, args);
      // Warnings are findings, not failures: the status stays 0 and standard error stays empty
      // with them.
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      // Skips the line with the file name and totals. With no line break at all, npos + 1 wraps to
      // 0 and the whole output is compared, so the check fails instead of throwing.
      const std::size_t firstLine = r.out.find('\n') + 1;
      // An empty weldedReport means that welding must change nothing, so the plain report is
      // expected in both rounds.
      EXPECT_EQ(r.out.substr(firstLine),
                weld && !c.weldedReport.empty() ? c.weldedReport : c.report);
    }
    // Only the input stays: the scene inspect made is gone.
    EXPECT_EQ(listing(dir_), std::set<std::string>{"skeleton.obj"});
  }
}

// Long lists are made in parts side by side: the items stay in order, scene or skeleton, text or
// JSON.
TEST_F(Inspect, KeepsTheOrderOfLongLists) {
  constexpr int kSegments = 20000;
  std::string obj, expected = "hierarchies: " + std::to_string(kSegments) + "\n";
  // Segment k owns points 2k + 1 and 2k + 2, as OBJ counts from 1, so its root is CONTROL1 for k =
  // 0 and CONTROL39999 for the last. No two points share a place, which keeps the report free of
  // warnings.
  for (int k = 0; k < kSegments; ++k) {
    obj += "v " + std::to_string(k) + " 0 0\nv " + std::to_string(k) + " 1 0\n";
    expected += "  CONTROL" + std::to_string(2 * k + 1) + ": 2 control bones, depth 2\n";
  }
  for (int k = 0; k < kSegments; ++k)
    obj += "l " + std::to_string(2 * k + 1) + " " + std::to_string(2 * k + 2) + "\n";
  expected += "branch points: none\nwarnings: none\n";
  writeFile(dir_ / "many.obj", obj);
  // The scene is made from the same skeleton, so one expected text serves both files: the bone
  // names must survive the conversion and the reading back.
  ASSERT_EQ(run(dir_, {"convert", "many.obj", "-o", "many.lws"}).status, 0);
  for (const char* file : {"many.obj", "many.lws"}) {
    SCOPED_TRACE(file);
    const Result r = run(dir_, {"inspect", file});
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), expected);
    const Result json = run(dir_, {"inspect", file, "--json"});
    // ordered_json keeps members in the order of the text, which the byte comparison below depends
    // on; plain json would sort them by name.
    const auto report = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(json.out, report.dump(2) + "\n");
    // Stops the test when the list is short, before its last item is indexed.
    ASSERT_EQ(report["hierarchies"].size(), std::size_t{kSegments});
    EXPECT_EQ(report["hierarchies"][kSegments - 1]["root"],
              "CONTROL" + std::to_string(2 * kSegments - 1));
  }
}

// LWO numbers its points from 0, and welding goes by distance too.
TEST_F(Inspect, NumbersPointsAsTheFileDoes) {
  using namespace rigmint::test;
  // Points 0 and 2 coincide exactly and point 4 lies 0.0001 above them. Bones count from 1 and
  // points from 0, so CONTROL1 stands on point 0 and CONTROL3 on point 2.
  writeFile(
      dir_ / "y.lwo",
      form("LWO2",
           layr(0, "") +
               pnts({{0, 1, 0}, {1, 2, 0}, {0, 1, 0}, {-1, 2, 0}, {0, 1.0001f, 0}, {0, 0, 0}}) +
               pols("CURV", {{vx(0), vx(1)}, {vx(2), vx(3)}, {vx(4), vx(5)}})));
  const Result r = run(dir_, {"inspect", "y.lwo"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The line break straight after CONTROL3 matters: it shows that CONTROL5, on the point slightly
  // off, is not listed as coincident.
  EXPECT_NE(r.out.find("CONTROL1, CONTROL3\n    unmerged: points 0, 2 are distinct"),
            std::string::npos)
      << r.out;
  // A distance of 0.001 covers the gap of 0.0001, so points 0, 2 and 4 become one joint where the
  // three chains meet.
  const Result welded = run(dir_, {"inspect", "y.lwo", "--weld-distance", "0.001"});
  EXPECT_NE(welded.out.find("branch points: CONTROL1\nwarnings: none\n"), std::string::npos)
      << welded.out;
}

TEST_F(Inspect, ReadsScenesAsTheyAre) {
  const Result r = run(dir_, {"inspect", kGolden + "biped.lws"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kGolden +
                       "biped.lws: 22 control bones, 21 transform bones\nhierarchies: 1\n"
                       "  CONTROL1: 22 control bones, depth 7\n"
                       "branch points: CONTROL1, CONTROL11\nwarnings: none\n");
  // The same rig as from its skeleton.
  const Result skeleton = run(dir_, {"inspect", kExamples + "biped.obj"});
  // The first lines name different files, so the comparison starts at the line break that ends
  // them.
  EXPECT_EQ(skeleton.out.substr(skeleton.out.find('\n')), r.out.substr(r.out.find('\n')));
}

TEST_F(Inspect, RefusesWhatItCanNotInspect) {
  writeFile(dir_ / "broken.lws", "LWSC\r\n1\r\nAddNullObject Null\r\nAddBone\r\nBoneName A\r\n");
  // A valid skeleton, so that the refusals of its runs come from the options and not from the
  // file.
  writeFile(dir_ / "skeleton.obj", "v 0 0 0\nv 0 1 0\nl 1 2\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 2 goes with input or options that are refused, 1 with a plug-in module that can not be
  // loaded. An empty err marks the case whose full text is not pinned down.
  const Case cases[] = {
      {{"inspect", "broken.lws"},
       2,
       "rigmint: broken.lws:5: the file ends inside the block of bone A (line 4), before "
       "BoneRestPosition, BoneRestDirection, BoneRestLength\n"},
      {{"inspect", kGolden + "hand.lws", "--weld"},
       2,
       "rigmint: " + kGolden +
           "hand.lws is a scene: the convert options apply to skeleton files (try 'rigmint "
           "inspect --help')\n"},
      {{"inspect", "missing.obj"},
       2,
       "rigmint: missing.obj: cannot open: No such file or directory\n"},
      {{"inspect", "skeleton.obj", "--weld-distance", "-0.5"},
       2,
       "rigmint: option '--weld-distance': expected a distance of 0 or more, got '-0.5' (try "
       "'rigmint inspect --help')\n"},
      {{"inspect", "skeleton.obj", "--weld-distance", "nan"},
       2,
       "rigmint: option '--weld-distance': expected a finite decimal number, got 'nan' (try "
       "'rigmint inspect --help')\n"},
      {{"inspect", "skeleton.obj", "--weld", "--weld-distance=1"},
       2,
       "rigmint: options '--weld' and '--weld-distance' exclude each other (try 'rigmint "
       "inspect --help')\n"},
      {{"inspect", "skeleton.obj", "--plugin", "no-such-module.so"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Result r = run(dir_, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Only the module's name is looked for here, as the rest of a loader's message differs between
    // systems.
    if (c.err.empty()) {
      EXPECT_NE(r.err.find("no-such-module.so"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

TEST_F(Inspect, ReportsOneJsonObjectWithTheDocumentedMembers) {
  // The second chain repeats point 2 of the first: no new control bone, a segment of no length.
  writeFile(dir_ / "loop.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0.125\nl 1 2 3 1\nl 2 2\n");
  // The first chain gives 4 control bones and 3 transform bones. The second adds one transform
  // bone and makes CONTROL2 a branch point, hence 4 and 4.
  const Result r = run(dir_, {"inspect", "loop.obj", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Plain json compares objects whatever the order of their members; order and spacing are left to
  // the byte comparison further down.
  const nlohmann::json report = nlohmann::json::parse(r.out);
  const nlohmann::json expected = nlohmann::json::parse(R"({
    "file": "loop.obj",
    "bones": {"control": 4, "transform": 4},
    "hierarchies": [{"root": "CONTROL1", "bones": 4, "depth": 4}],
    "branch_points": ["CONTROL2"],
    "warnings": [
      {"kind": "zero-length-segment", "bones": ["TRANS2"], "position": [1, 0, 0],
       "points": [2, 2]},
      {"kind": "closed-loop", "bones": ["CONTROL1", "CONTROL3", "CONTROL4"],
       "position": [0, 0, 0], "cause": "loop", "points": [3, 1],
       "message": "1 segment closes a loop in one drawing (the first from point 3 to 1): a hierarchy has no loops, so the plug-in ends each on a joint it has made already, or repeats a point of the polygon"}
    ]})");
  EXPECT_EQ(report, expected) << r.out;
  // The report is written piece by piece: byte for byte what the JSON library writes of it,
  // whatever a path holds (quotes, backslashes, bytes that are not UTF-8) and with a binding.
  const std::string oddPath = "\"odd\\ \xff\xc3\xa9.obj";
  writeFile(dir_ / oddPath, "v 0 0 0\nv 1 0 0\nv 1 1 0.125\nl 1 2 3 1\nl 2 2\n");
  const std::vector<std::vector<std::string>> canonical = {
      {"inspect", "loop.obj", "--json"},
      {"inspect", oddPath, "--json"},
      {"inspect", kExamples + "character.obj", "--select", "Skeleton", "--mesh-select", "Figure",
       "--json"}};
  for (const std::vector<std::string>& args : canonical) {
    SCOPED_TRACE(args[1]);
    const Result c = run(dir_, args);
    // Checked before parsing, because a failed run has no JSON on standard output and the parser
    // would throw on empty text.
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, nlohmann::ordered_json::parse(c.out).dump(2) + "\n");
  }
  // The quote and the backslash come out escaped, the lone byte ff becomes the replacement
  // character (ef bf bd), and the valid pair c3 a9 passes unchanged.
  EXPECT_NE(run(dir_, canonical[1]).out.find("\"file\": \"\\\"odd\\\\ \xef\xbf\xbd\xc3\xa9.obj\""),
            std::string::npos);
  // A scene has no points to tell of.
  const Result scene = run(dir_, {"inspect", kGolden + "staff.lws", "--json"});
  const nlohmann::json staff = nlohmann::json::parse(scene.out);
  EXPECT_EQ(staff["bones"], nlohmann::json::parse(R"({"control": 3, "transform": 2})"));
  // With nothing to warn of, the member is still there as an empty array.
  EXPECT_EQ(staff["warnings"], nlohmann::json::array());
}

}  // namespace
}  // namespace rigmint::testing
