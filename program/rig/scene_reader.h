// Reading a scene file ("LWSC") into a Rig.
//
// Takes what the scenes Rigmint writes hold and what other writers of the format may add:
// unknown keywords and the data lines after them are skipped, and so are blocks in braces and
// Plugin ... EndPlugin blocks; lines may end in LF or CR LF; blank lines are ignored. What the rig
// is built from must make sense: a file that does not start with LWSC, a bone block without its
// name or rest pose, a number that can not be read and a ParentObject that names no earlier bone
// of its object are errors. A number may be written as the scene writer writes what is not a
// number (-1.#IND00) or infinite (1.#INF00, -1.#INF00).
//
// ParentObject n names the object's n-th bone in file order, from 1.
#ifndef RIGMINT_PROGRAM_RIG_SCENE_READER_H
#define RIGMINT_PROGRAM_RIG_SCENE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "program/readers/input_file.h"
#include "program/rig/rig.h"

namespace rigmint::rig {

// A file that is not a scene this reader can make sense of. what() is the whole one-line
// message: "FILE:LINE: what is wrong", or "FILE: what is wrong" when no line is to blame.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether `start`, the first bytes of a file, begin as a scene does: with the line LWSC.
bool looksLikeScene(std::string_view start);

// How many first bytes of an input looksLikeScene needs (InputFile::start).
inline constexpr std::size_t kSceneStartBytes = 16;

// Reads the scene at `path` ("-": standard input) in pieces, never the whole file at once. A
// line longer than 64 MiB is an error. Throws SceneError.
Rig readSceneFile(const std::string& path);

// The same from an input opened once, from its start also when its first bytes were looked at
// (InputFile::start); messages name it by InputFile::name().
Rig readSceneInput(InputFile& input);

// The same from bytes already in memory; `file` only names them in messages.
Rig readSceneBytes(std::string_view bytes, const std::string& file);

struct BoneCounts {
  std::size_t control = 0;
  std::size_t transform = 0;
  std::size_t other = 0;
};

// The bones of the scene at `path` by kind, read in one pass in pieces, keeping no bone: the
// same checks as readSceneFile except that the numbers of ShowBone, BoneActive and the rest pose
// are not read (those of ParentObject are). About three times as fast. Throws SceneError.
BoneCounts countSceneBones(const std::string& path);
BoneCounts countSceneBonesInBytes(std::string_view bytes, const std::string& file);

// The bones of a scene this program has just written, by the names of its BoneName lines, in
// one quick scan at about the speed of reading the file: checks the LWSC header and nothing else
// (no block structure, no numbers), so it is meant for a scene whose writer is known. Several
// times as fast as countSceneBones. Throws SceneError.
BoneCounts tallySceneBones(const std::string& path);
BoneCounts tallySceneBonesInBytes(std::string_view bytes, const std::string& file);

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

#endif  // RIGMINT_PROGRAM_RIG_SCENE_READER_H
