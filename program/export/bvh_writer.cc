#include "program/export/bvh_writer.h"

#include <algorithm>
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

void writeBvh(const Armature& armature, const TextSink& put) {
  refuseEmptyBvh(armature);
  const Hierarchy h = hierarchyOf(armature);
  Text text(put);
  text << "HIERARCHY\n";
  static constexpr std::string_view kRootChannels =
      "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  // One hierarchy: its first bone is the ROOT. Several: a ROOT of the skeleton's name at the
  // first one's start holds them all.
  const bool commonRoot = h.roots.size() > 1;
  const Vec3 rootAt = armature.bones[h.roots.front()].start;
  if (commonRoot) {
    text << "ROOT " << armature.rootName << "\n{\n";
    text.offset(1, rootAt);
    text << '\t' << kRootChannels;
  }

  // Depth first, without recursion: a hierarchy may be as deep as it has bones. Each entry is a
  // bone and how many of its children are written.
  std::vector<std::pair<int, std::size_t>> stack;
  std::size_t rootsDone = 0;
  std::size_t joints = 0;
  const std::size_t base = commonRoot ? 1 : 0;
  std::string name;  // one joint's at a time
  auto open = [&](int bone) {
    const ArmatureBone& b = armature.bones[bone];
    const std::size_t depth = stack.size() + base;
    const bool root = depth == 0;
    const Vec3 from = b.parent >= 0 ? armature.bones[b.parent].start
                      : root        ? Vec3{0, 0, 0}
                                    : rootAt;
    name.clear();
    armature.appendName(name, static_cast<std::size_t>(bone));
    text << indent(depth) << (root ? "ROOT " : "JOINT ") << name << '\n' << indent(depth) << "{\n";
    text.offset(depth + 1, b.start - from);
    text << indent(depth + 1)
         << (root ? kRootChannels : "CHANNELS 3 Zrotation Xrotation Yrotation\n");
    stack.push_back({bone, 0});
    ++joints;
  };
  while (rootsDone < h.roots.size() || !stack.empty()) {
    if (stack.empty()) {
      open(h.roots[rootsDone++]);
      continue;
    }
    auto& [bone, done] = stack.back();
    const std::span<const int> kids = h.children(bone);
    if (done < kids.size()) {
      open(kids[done++]);
      continue;
    }
    const ArmatureBone& b = armature.bones[bone];
    const std::size_t depth = stack.size() - 1 + base;
    // Readers take a bone's end from its one child; for several they guess (Blender 3.4 takes
    // their average, and misplaces even that when the child's offset is the bone's own).
    if (b.hasTip || kids.size() > 1) {
      text << indent(depth + 1) << "End Site\n" << indent(depth + 1) << "{\n";
      text.offset(depth + 2, b.end - b.start);
      text << indent(depth + 1) << "}\n";
    }
    text << indent(depth) << "}\n";
    stack.pop_back();
  }
  if (commonRoot) text << "}\n";
  text << "MOTION\nFrames: 1\nFrame Time: 0.0333333\n0 0 0 0 0 0";
  for (std::size_t i = commonRoot ? 0 : 1; i < joints; ++i) text << " 0 0 0";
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
