// What a conversion checks of the scene the plug-in wrote before it is put in place: that it
// ends as every scene does, and its bones as the scene reader counts them.
#include <gtest/gtest.h>

#include <string>

#include "program/host/convert.h"
#include "program/rig/scene_reader.h"
#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

using SceneCheckTest = WorkDir;

TEST_F(SceneCheckTest, CountsCompleteScenesAndRefusesOthers) {
  const std::string hand = readFile(kGolden + "hand.lws");
  const fs::path file = dir_ / "s.lws";
  writeFile(file, hand);
  const std::optional<SceneCounts> counts = countScene(file.string());
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->control, 17u);
  EXPECT_EQ(counts->transform, 16u);

  for (const std::string& text : {hand.substr(0, hand.size() - 1), std::string()}) {
    writeFile(file, text);
    EXPECT_FALSE(endsAsScenesDo(file.string())) << text.size();
    EXPECT_EQ(countScene(file.string()), std::nullopt) << text.size();
  }
  EXPECT_FALSE(endsAsScenesDo((dir_ / "missing.lws").string()));

  std::string renamed = hand;
  renamed.replace(renamed.find("LWSC"), 4, "LWSX");
  writeFile(file, renamed);
  EXPECT_THROW(countScene(file.string()), rig::SceneError) << "complete, but no scene";
}

}  // namespace
}  // namespace rigmint::testing
