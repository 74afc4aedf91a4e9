// Rigs made by hand the way the plug-in lays out a scene: a control bone at every distinct
// point, hung from the point before it in the chain that reaches it first, and a transform bone
// along every segment, named after its start's control bone.
#ifndef RIGMINT_TESTS_EXPORT_RIG_MAKER_H
#define RIGMINT_TESTS_EXPORT_RIG_MAKER_H

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "program/rig/rig.h"

namespace rigmint::testing {

using rig::Vec3;

struct RigMaker {
  std::map<int, Vec3> points;  // point number -> position, scene coordinates
  double rate = 1;

  rig::Rig make(const std::vector<std::vector<int>>& chains) const {
    rig::Rig r;
    r.file = "test.lws";
    r.objects = {"Null"};
    std::map<int, int> control;  // point -> its control bone
    for (const auto& chain : chains) {
      std::map<int, int> seenHere;
      for (std::size_t k = 0; k < chain.size(); ++k) {
        if (control.count(chain[k]) && !seenHere.count(chain[k])) continue;
        rig::Bone b;
        b.kind = rig::BoneKind::kControl;
        r.setName(b, "CONTROL" + std::to_string(r.bones.size() + 1));
        b.worldStart = points.at(chain[k]);
        b.worldAxis = {0, 0, 1};
        b.restLength = 1;
        if (k > 0) b.parent = control.at(chain[k - 1]);
        control[chain[k]] = static_cast<int>(r.bones.size());
        seenHere[chain[k]] = 1;
        r.bones.push_back(b);
      }
    }
    return withTransforms(r, chains);
  }

 private:
  // Control bones in the order make() created them, replayed to know each chain point's bone.
  rig::Rig withTransforms(rig::Rig r, const std::vector<std::vector<int>>& chains) const {
    std::map<int, int> control;
    int next = 0;
    std::vector<std::vector<int>> boneOf;
    for (const auto& chain : chains) {
      std::map<int, int> seenHere;
      boneOf.emplace_back();
      for (int p : chain) {
        if (!control.count(p) || seenHere.count(p)) {
          control[p] = next++;
          seenHere[p] = 1;
        }
        boneOf.back().push_back(control[p]);
      }
    }
    for (std::size_t c = 0; c < chains.size(); ++c) {
      for (std::size_t m = 0; m + 1 < chains[c].size(); ++m) {
        const int s = boneOf[c][m];
        const Vec3 a = points.at(chains[c][m]);
        const Vec3 e = points.at(chains[c][m + 1]);
        const Vec3 d = {e[0] - a[0], e[1] - a[1], e[2] - a[2]};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        rig::Bone b;
        b.kind = rig::BoneKind::kTransform;
        r.setName(b, "TRANS" + std::to_string(s + 1));
        b.parent = s;
        b.restLength = len * rate;
        const double off = (1 - rate) * 0.5;
        b.worldStart = {a[0] + d[0] * off, a[1] + d[1] * off, a[2] + d[2] * off};
        if (len == 0) {
          const double nan = std::nan("");
          b.worldAxis = {nan, nan, nan};
        } else {
          b.worldAxis = {d[0] / len, d[1] / len, d[2] / len};
        }
        r.bones.push_back(b);
      }
    }
    return r;
  }
};

}  // namespace rigmint::testing

#endif  // RIGMINT_TESTS_EXPORT_RIG_MAKER_H
