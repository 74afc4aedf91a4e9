#include "program/export/bvh_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program/export/export_error.h"
#include "program/export/number_text.h"
#include "program/rig/vec3.h"

namespace rigmint::exporter {
namespace {

using rig::operator-;

// Lines are indented by their depth up to this many tabs, and no further: readers go by the
// braces, and a chain of a hundred thousand bones would otherwise write gigabytes of tabs.
constexpr std::size_t kMaxIndent = 16;

std::string_view indent(std::size_t depth) {
  static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  static_assert(kTabs.size() == kMaxIndent);
  return kTabs.substr(0, std::min(depth, kMaxIndent));
}

// The text on its way to the sink: appended into one buffer, handed over whenever it is nearly
// full. Room for a line of OFFSET and its three numbers is made before the line, so that the
// numbers go straight into the buffer.
class Text {
 public:
  explicit Text(const TextSink& put) : put_(put), buffer_(new char[kBytes]), at_(buffer_.get()) {}

  Text& operator<<(std::string_view s) {
    if (s.size() > room()) {
      flush();
      if (s.size() > kBytes) {
        put_(s);
        return *this;
      }
    }
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
    return *this;
  }
  Text& operator<<(char c) {
    if (room() == 0) flush();
    *at_++ = c;
    return *this;
  }

  void offset(std::size_t depth, const Vec3& v) {
    if (room() < kOffsetBytes) flush();
    *this << indent(depth) << "OFFSET ";
    at_ = appendNumber(at_, v[0]);
    *at_++ = ' ';
    at_ = appendNumber(at_, v[1]);
    *at_++ = ' ';
    at_ = appendNumber(at_, v[2]);
    *at_++ = '\n';
  }

  void flush() {
    if (at_ != buffer_.get()) put_(std::string_view(buffer_.get(), at_));
    at_ = buffer_.get();
  }

 private:
  static constexpr std::size_t kBytes = std::size_t{1} << 20;
  static constexpr std::size_t kOffsetBytes = kMaxIndent + 16 + 3 * kMaxNumberBytes;

  std::size_t room() const { return static_cast<std::size_t>(buffer_.get() + kBytes - at_); }

  const TextSink& put_;
  std::unique_ptr<char[]> buffer_;
  char* at_;
};

}  // namespace

void refuseEmptyBvh(const Armature& armature) {
  if (armature.bones.empty()) throw ExportError("the rig has no bones to export");
}

namespace {

constexpr std::string_view kRootChannels =
    "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";

// How the joints' text runs: each joint opened, then its children, then closed, one step each,
// in the order they are written.
struct Steps {
  std::vector<int> bone;            // the bone opened; ~bone where it closes
  std::vector<std::uint8_t> depth;  // its depth in the text, up to kMaxIndent (indent's limit)
};

// Depth first, without recursion: a hierarchy may be as deep as it has bones. Each entry of the
// stack is a bone and how many of its children are opened.
Steps stepsOf(const Hierarchy& h, std::size_t base) {
  Steps steps;
  steps.bone.reserve(2 * h.kids.size() + 2 * h.roots.size());
  steps.depth.reserve(steps.bone.capacity());
  auto step = [&](int bone, std::size_t depth) {
    steps.bone.push_back(bone);
    steps.depth.push_back(static_cast<std::uint8_t>(std::min(depth, kMaxIndent)));
  };
  std::vector<std::pair<int, std::size_t>> stack;
  for (const int root : h.roots) {
    step(root, base);
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto& [bone, done] = stack.back();
      const std::span<const int> kids = h.children(static_cast<std::size_t>(bone));
      if (done < kids.size()) {
        const int kid = kids[done++];
        step(kid, stack.size() + base);
        stack.push_back({kid, 0});
        continue;
      }
      step(~bone, stack.size() - 1 + base);
      stack.pop_back();
    }
  }
  return steps;
}

// The text of steps [from, to).
void writeSteps(const Armature& armature, const Hierarchy& h, const Steps& steps, std::size_t from,
                std::size_t to, const Vec3& rootAt, Text& text) {
  std::string name;  // one joint's at a time
  for (std::size_t k = from; k < to; ++k) {
    const std::size_t depth = steps.depth[k];
    if (const int bone = steps.bone[k]; bone >= 0) {
      const ArmatureBone& b = armature.bones[static_cast<std::size_t>(bone)];
      const bool root = depth == 0;
      const Vec3 from = b.parent >= 0 ? armature.bones[b.parent].start
                        : root        ? Vec3{0, 0, 0}
                                      : rootAt;
      name.clear();
      armature.appendName(name, static_cast<std::size_t>(bone));
      text << indent(depth) << (root ? "ROOT " : "JOINT ") << name << '\n'
           << indent(depth) << "{\n";
      text.offset(depth + 1, b.start - from);
      text << indent(depth + 1)
           << (root ? kRootChannels : "CHANNELS 3 Zrotation Xrotation Yrotation\n");
      continue;
    }
    const auto bone = static_cast<std::size_t>(~steps.bone[k]);
    const ArmatureBone& b = armature.bones[bone];
    // Readers take a bone's end from its one child; for several they guess (Blender 3.4 takes
    // their average, and misplaces even that when the child's offset is the bone's own).
    if (b.hasTip || h.children(bone).size() > 1) {
      text << indent(depth + 1) << "End Site\n" << indent(depth + 1) << "{\n";
      text.offset(depth + 2, b.end - b.start);
      text << indent(depth + 1) << "}\n";
    }
    text << indent(depth) << "}\n";
  }
}

// The joints' text is made in parts of this many steps (about 1.6 MB of text), so many parts
// at a time through runEach, then handed on in order while the next are made.
constexpr std::size_t kPartSteps = 16384;
constexpr std::size_t kPartsAtATime = 12;

}  // namespace

void writeBvh(const Armature& armature, const TextSink& put, const rig::RunEach& runEach) {
  refuseEmptyBvh(armature);
  const Hierarchy h = hierarchyOf(armature);
  Text text(put);
  text << "HIERARCHY\n";
  // One hierarchy: its first bone is the ROOT. Several: a ROOT of the skeleton's name at the
  // first one's start holds them all.
  const bool commonRoot = h.roots.size() > 1;
  const Vec3 rootAt = armature.bones[h.roots.front()].start;
  if (commonRoot) {
    text << "ROOT " << armature.rootName << "\n{\n";
    text.offset(1, rootAt);
    text << '\t' << kRootChannels;
  }
  const Steps steps = stepsOf(h, commonRoot ? 1 : 0);
  const std::size_t count = steps.bone.size();
  const std::size_t parts = (count + kPartSteps - 1) / kPartSteps;
  if (!runEach || parts == 1) {
    writeSteps(armature, h, steps, 0, count, rootAt, text);
  } else {
    text.flush();
    // Two sets of parts: while one is made, the one made before is handed on, as one more work
    // of the same run.
    std::vector<std::string> made[2] = {std::vector<std::string>(kPartsAtATime),
                                        std::vector<std::string>(kPartsAtATime)};
    std::size_t ready = 0;  // parts of the set made before
    std::size_t set = 0;    // the set made now
    for (std::size_t first = 0; first < parts || ready > 0; first += kPartsAtATime) {
      const std::size_t now = first < parts ? std::min(kPartsAtATime, parts - first) : 0;
      std::vector<std::string>& making = made[set];
      const std::vector<std::string>& handing = made[1 - set];
      runEach(now + (ready > 0 ? 1 : 0), [&](std::size_t k) {
        if (k == now) {
          for (std::size_t j = 0; j < ready; ++j) put(handing[j]);
          return;
        }
        const std::size_t from = (first + k) * kPartSteps;
        std::string& out = making[k];
        out.clear();
        const TextSink sink = [&out](std::string_view piece) { out += piece; };
        Text part(sink);
        writeSteps(armature, h, steps, from, std::min(count, from + kPartSteps), rootAt, part);
        part.flush();
      });
      ready = now;
      set = 1 - set;
    }
  }
  if (commonRoot) text << "}\n";
  text << "MOTION\nFrames: 1\nFrame Time: 0.0333333\n0 0 0 0 0 0";
  // Three channels a joint, six of them the root's: a common root's, or the first joint's.
  for (std::size_t i = commonRoot ? 0 : 1; i < count / 2; ++i) text << " 0 0 0";
  text << '\n';
  text.flush();
}

void writeBvh(const Armature& armature, std::ostream& out) {
  writeBvh(armature, [&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
}

std::string bvhText(const Armature& armature) {
  std::string text;
  writeBvh(armature, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace rigmint::exporter
