// Counting the control bones of a written scene from its end and a few pieces of it.
#include <gtest/gtest.h>

#include <string>

#include "headless/convert.h"
#include "run_rigmint.h"

namespace rigmint::testing {
namespace {

// A scene of the writer's layout: a header, `control` control bones (every other one with a
// parent), `transform` transform bones, the tail. With `wide`, the position lines carry
// numbers of thousands of digits, so that a block is larger than any small piece read at once.
std::string scene(int control, int transform, bool wide) {
  std::string text = "LWSC\r\n1\r\n\r\nAddNullObject Null\r\nEndBehavior 1\r\n";
  const std::string number = wide ? std::string(3000, '9') + ".000000" : "0.500000";
  for (int n = 1; n <= control; ++n) {
    text.append("AddBone\r\nBoneName CONTROL").append(std::to_string(n)).append("\r\n");
    text.append("BoneRestPosition ").append(number).append(" 0.000000 -").append(number);
    text.append("\r\nBoneStrength 1.000000\r\nEndBehavior 1\r\n");
    if (n % 2 == 0) text.append("ParentObject ").append(std::to_string(n - 1)).append("\r\n");
  }
  for (int n = 1; n <= transform; ++n) {
    text.append("AddBone\r\nBoneName TRANS").append(std::to_string(n % 7 + 1)).append("\r\n");
    text.append("BoneRestDirection ").append(number).append(" 0.000000 0\r\n");
    text.append("BoneStrength 1.0\r\nParentObject 1\r\n");
  }
  return text + "\r\nAmbientColor 255 255 255\r\nShowSafeAreas 0\r\nShowFieldChart 0\r\n";
}

class SceneCheckTest : public WorkDir {
 protected:
  std::optional<int> countOf(const std::string& text) {
    writeFile(dir_ / "s.lws", text);
    return countControlBones((dir_ / "s.lws").string());
  }
};

TEST_F(SceneCheckTest, FindsTheLastControlBoneOfScenesOfEverySize) {
  struct Case {
    int control;
    int transform;
    bool wide;
  };
  for (const Case c : {Case{0, 0, false}, Case{1, 0, false}, Case{1, 1, false},
                       Case{2, 1, false}, Case{17, 16, false}, Case{5000, 1, false},
                       Case{1, 5000, false}, Case{4321, 4400, false}, Case{3, 2, true},
                       Case{300, 299, true}}) {
    EXPECT_EQ(countOf(scene(c.control, c.transform, c.wide)), c.control)
        << c.control << " control, " << c.transform << " transform, wide " << c.wide;
  }
}

TEST_F(SceneCheckTest, RefusesWhatNoCompleteSceneLooksLike) {
  const std::string good = scene(40, 39, false);
  EXPECT_EQ(countOf(good.substr(0, good.size() - 1)), std::nullopt) << "cut short";
  EXPECT_EQ(countOf(""), std::nullopt) << "empty";
  std::string renamed = good;
  renamed.replace(renamed.find("CONTROL1\r"), 9, "CONTROLx\r");
  EXPECT_EQ(countOf(renamed), std::nullopt) << "a control bone without a number";
  EXPECT_EQ(countControlBones((dir_ / "missing.lws").string()), std::nullopt) << "missing";
}

}  // namespace
}  // namespace rigmint::testing
