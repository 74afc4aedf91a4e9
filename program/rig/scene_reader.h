// Reading a scene file ("LWSC") into a Rig: the parser. (The quick count of a scene's bones that
// convert prints is scene_tally.h.)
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
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "program/readers/input_file.h"
#include "program/rig/rig.h"
#include "program/rig/scene_text.h"

namespace rigmint::rig {

// Whether `start`, the first bytes of a file, begin as a scene does: with the line LWSC.
bool looksLikeScene(std::string_view start);

// How many first bytes of an input looksLikeScene needs (InputFile::start).
inline constexpr std::size_t kSceneStartBytes = 16;

// How a large scene file may be read on several threads. The file is cut into ranges of bytes,
// each parsed on its own from its first bone block on, and the ranges are joined in order; when
// a range can not be settled on its own (an error anywhere, a block that runs across the start
// of the next range, a ParentObject that names a bone of an earlier range that is not there),
// the whole file is read again in one pass, so that the rig and every message are always those
// of one pass. With no way to run jobs, or fewer than two threads, the file is read in one pass.
struct SceneThreads {
  // Runs job(0) to job(count - 1), each once, up to `threads` of them at once, and returns when
  // every job has returned; the jobs throw nothing.
  RunEach run;
  unsigned threads = 1;
  // Given a part of the room the bones are about to be moved into, may have the system give it
  // memory, without writing to it, on a thread beside the one that moves them; may be empty.
  std::function<void(void* data, std::size_t bytes)> readyRoom;
  // Less room is not readied: starting the job beside would cost more than it spares.
  std::size_t leastRoomReadied = std::size_t{1} << 20;
  // Called once a range's bones are moved into the rig and freed: may give their memory back to
  // the system where the allocator would keep it; may be empty.
  std::function<void()> giveBack;
  // Smaller files, and inputs of no known size, are read in one pass.
  std::uint64_t leastBytes = std::uint64_t{4} << 20;
  // The bytes of a range; 0 cuts the file into eight ranges a thread.
  std::uint64_t rangeBytes = 0;
  // Reads up to `room` bytes of the open `file` from `offset` on into `data` without moving its
  // position, on any thread, and returns how many (fewer only at the end), or nothing on an
  // error. Every range reads the file that was opened, never another one since put at its path.
  // Empty: files are read in one pass (readSceneBytesInRanges needs none).
  std::function<std::optional<std::size_t>(std::FILE* file, std::uint64_t offset, char* data,
                                           std::size_t room)>
      readAt;
};

// Reads the scene at `path` ("-": standard input) in pieces, never the whole file at once. A
// line longer than 64 MiB is an error. Throws SceneError.
Rig readSceneFile(const std::string& path, const SceneThreads& threads = {});

// The same from an input opened once, from its start also when its first bytes were looked at
// (InputFile::start); messages name it by InputFile::name(). A file read on several threads is
// read through SceneThreads::readAt, from the one open file.
Rig readSceneInput(InputFile& input, const SceneThreads& threads = {});

// The reading on several threads alone: reads `input`, a regular file, into `rig` (empty) and
// returns true; returns false, with `rig` empty and `input` as it was, when the file is not to be
// read so (see SceneThreads) or a range is in doubt, for a reading in one pass to read it.
bool readSceneInRanges(InputFile& input, const SceneThreads& threads, Rig& rig);
// The same of a scene held in `bytes`, `file` naming it (for the tests).
bool readSceneBytesInRanges(std::string_view bytes, const std::string& file,
                            const SceneThreads& threads, Rig& rig);

// The parser underneath: reads the scene line by line from `input` as readSceneInput does, or
// from `bytes` already in memory (`file` names them in messages), and returns its bones by kind.
// With a rig it keeps every bone there, its world pose composed; with none (nullptr) it keeps no
// bone, with the same checks except that the numbers of ShowBone, BoneActive and the rest pose
// are not read (those of ParentObject are), about four times as fast. Throws SceneError.
BoneCounts parseScene(InputFile& input, Rig* rig);
BoneCounts parseSceneBytes(std::string_view bytes, const std::string& file, Rig* rig);

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_SCENE_READER_H
