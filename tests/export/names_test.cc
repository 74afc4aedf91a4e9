// The name table's names against the reference's (the hash sets of strings it replaced), on
// random scenes and random calls: names that collide once made portable, names that already
// look numbered, names at the length limit with characters of several bytes where they are cut,
// and the plug-in's numbered names (kept apart from the others) with numbers of every kind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "names_reference.h"
#include "program/export/names.h"

namespace rigmint::exporter {
namespace {

TEST(Names, TheTableGivesTheReferencesNamesOnRandomScenes) {
  std::mt19937_64 engine(22);
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine);
  };
  const std::string kPieces[] = {"TRANS1",
                                 "TRANS",
                                 "CONTROL",
                                 "1",
                                 "0",
                                 "99",
                                 "_end",
                                 "_2",
                                 "_10",
                                 "_",
                                 "a b",
                                 "a_b",
                                 "x.y",
                                 "x:y",
                                 "\xc3\xa9",
                                 "\xf0\x9f\x98\x80",
                                 "\xc3",
                                 "Null",
                                 "end",
                                 std::string(30, 'a'),
                                 std::string(61, 'b')};
  auto randomName = [&] {
    std::string s;
    for (std::size_t n = below(4); n > 0; --n) s += kPieces[below(std::size(kPieces))];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> scene;
    for (std::size_t n = below(40); n > 0; --n) scene.push_back(randomName());
    NameTable table(std::vector<std::string_view>(scene.begin(), scene.end()));
    testing::ReferenceNameTable reference(scene);
    std::string last = "bone";
    for (std::size_t call = 0; call < 2 * scene.size() + 5; ++call) {
      const bool own = below(2) == 0;
      const std::string name = below(3) == 0                     ? last + "_end"
                               : !scene.empty() && below(2) == 0 ? scene[below(scene.size())]
                                                                 : randomName();
      const std::string ours = own ? table.own(name) : table.made(name);
      ASSERT_EQ(ours, own ? reference.own(name) : reference.made(name))
          << (own ? "own " : "made ") << name;
      last = ours;
    }
  }
}

// Numbered names that differ only where their number is read: each is a name of its own.
TEST(Names, NumberedNamesAlikeAreDistinct) {
  const std::vector<std::string> scene = {
      "TRANS1",          "TRANS01",     "TRANS1_end",  "CONTROL1",  "CONTROL1_end",
      "TRANS10",         "TRANS0",      "TRANS",       "TRANS1_en", "TRANS1_end_",
      "TRANS4294967297", "TRANS999999", "CONTROL1_end"};
  NameTable table(std::vector<std::string_view>(scene.begin(), scene.end()));
  testing::ReferenceNameTable reference(scene);
  for (const std::string& name : scene) {
    for (const std::string& asked : {name, name + "_end", name.substr(0, name.size() - 1)}) {
      ASSERT_EQ(table.own(asked), reference.own(asked)) << asked;
      ASSERT_EQ(table.made(asked), reference.made(asked)) << asked;
    }
  }
}

// The plug-in's names given by their number do what their text does.
TEST(Names, NumberedNamesByNumberAsByText) {
  std::mt19937_64 engine(26);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> scene;
    std::vector<std::pair<bool, std::uint32_t>> numbers;
    for (int k = 0; k < 30; ++k) {
      const bool control = engine() % 2 == 0;
      const auto n = static_cast<std::uint32_t>(engine() % 80);  // some beyond the table's
      numbers.push_back({control, n});
      scene.push_back((control ? "CONTROL" : "TRANS") + std::to_string(n));
      if (engine() % 5 == 0) scene.push_back(scene.back() + "_2");
    }
    NameTable byNumber(scene.size());
    for (const std::string& name : scene) {
      const bool control = name.starts_with("CONTROL");
      const std::string digits = name.substr(control ? 7 : 5);
      const bool plain = digits.find('_') == std::string::npos;
      if (!plain ||
          !byNumber.addScenePlain(control, static_cast<std::uint32_t>(std::stoul(digits)))) {
        byNumber.addScene(name);
      }
    }
    testing::ReferenceNameTable reference(scene);
    for (const auto& [control, n] : numbers) {
      const std::string name = (control ? "CONTROL" : "TRANS") + std::to_string(n);
      const std::string ours = byNumber.ownPlain(control, n) ? name : byNumber.own(name);
      ASSERT_EQ(ours, reference.own(name)) << name;
      ASSERT_EQ(byNumber.made(name + "_end"), reference.made(name + "_end")) << name;
    }
  }
}

}  // namespace
}  // namespace rigmint::exporter
