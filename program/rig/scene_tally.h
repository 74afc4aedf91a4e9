// The quick tally of a scene's bones that convert prints: the bones of a scene this program has
// just written, by the names of its BoneName lines, in one scan at about the speed of reading
// the file. It checks the LWSC header and nothing else (no block structure, no numbers), so it is
// meant for a scene whose writer is known; reading a scene (scene_reader.h) checks it all.
#ifndef RIGMINT_PROGRAM_RIG_SCENE_TALLY_H
#define RIGMINT_PROGRAM_RIG_SCENE_TALLY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "program/rig/scene_text.h"

namespace rigmint::rig {

// The bones of the scene at `path` by kind, read in pieces. Throws SceneError.
BoneCounts tallySceneBones(const std::string& path);

// Counts the BoneName lines of a scene handed over in pieces. A piece keeps the tail of the one
// before it that may hold the start of such a line, so none is missed or counted twice.
class BoneNameTally {
 public:
  // `file` names the scene in messages; it must outlive the tally.
  explicit BoneNameTally(const std::string& file) : file_(file) {}

  // `text` is what has arrived since the last call, after the `kept` bytes of the last piece
  // that it returned; returns how many bytes at its end the next piece must start with. `last`:
  // `text` ends the scene. Throws SceneError for a scene that does not start with LWSC.
  std::size_t piece(std::string_view text, bool last);

  const BoneCounts& counts() const { return counts_; }

 private:
  static std::size_t findNameLine(std::string_view text, std::size_t from);
  void checkHeader(std::string_view line) const;
  void count(std::string_view name);

  const std::string& file_;
  bool headerChecked_ = false;
  BoneCounts counts_;
};

// The scan of tallySceneBones, taken in steps: of a file that another writer may still be
// adding to, each step reads what has arrived since the last one. Counts what it has read once
// it is told that the file is complete.
class SceneTally {
 public:
  // `file` is open for reading, at the start of the scene; `path` names it in messages. Both
  // must outlive the tally. `room` is the size of the buffer it reads through (it grows for a
  // longer line).
  SceneTally(std::FILE* file, const std::string& path, std::size_t room = std::size_t{1} << 20);
  ~SceneTally();
  SceneTally(const SceneTally&) = delete;
  SceneTally& operator=(const SceneTally&) = delete;

  // Reads and scans all the file holds beyond what was read before; returns how many bytes that
  // was (0: nothing more for now). Throws SceneError.
  std::size_t readArrived();

  // All bytes read so far.
  std::uint64_t bytesRead() const;

  // The counts, taking what was read as the whole scene. Throws SceneError.
  BoneCounts finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_SCENE_TALLY_H
