// A file the host writes, put in place only once it is complete.
//
// The bytes go to a private temporary file beside the target (beside the file a symbolic link
// leads to, so the link stays a link), named "NAME.rigmint-tmp-XXXXXXXX" after the target's NAME
// with eight random hex digits, as the plug-in names its own, so that one a killed run left
// behind is recognised. It is created new and empty, never over anything, with the target's
// permission bits (without its write bits when this user may not write the target, so that
// nothing writes it). publish() flushes it to the device, renames it over the target in one
// step and flushes the folder; until then, and on every failure, the target is as it was, and
// the temporary is removed when the object goes, and by a signal that ends the run
// (platform::handleEndingSignals).
//
// The target "-" is standard output: the temporary is made in the system's temporary folder and
// copied to standard output when complete. An empty target is a private file that is never
// published: a scene to look at, removed afterwards.
//
// With a path limit (the plug-in holds scene paths of at most kMaxScenePathBytes), the
// temporary's path is made to fit: the NAME part is cut, then the marker dropped, then random
// digits. It always
// fits when the target's own path does and is no symbolic link.
#ifndef RIGMINT_PROGRAM_HOST_OUTPUT_FILE_H
#define RIGMINT_PROGRAM_HOST_OUTPUT_FILE_H

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "program/platform/platform.h"

namespace rigmint {

// An output could not be written or put in place. what() is the reason alone.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFile {
 public:
  static constexpr std::string_view kStandardOutput = "-";
  static constexpr std::size_t kNoPathLimit = static_cast<std::size_t>(-1);

  // Makes the temporary for `target`. `nameHint` names the temporary when the target is "-" or
  // empty. Throws nothing: see placed(), created() and failure().
  explicit OutputFile(std::string target, std::size_t maxPathBytes = kNoPathLimit,
                      std::string_view nameHint = "scene");
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary unless it was published

  const std::string& target() const { return target_; }
  bool toStandardOutput() const { return target_ == kStandardOutput; }

  // Whether the temporary has a path: false when the links of the target can not be followed,
  // or no name fits the path limit.
  bool placed() const { return !path_.empty(); }
  // Whether the temporary was created; when placed but not created (its folder is missing or
  // not writable), path() is still the name it would have.
  bool created() const { return created_; }
  // Why it was not placed or not created; empty otherwise.
  const std::string& failure() const { return failure_; }

  // The temporary's path, to be written by whoever makes the content (it is an empty regular
  // file until then), or read back.
  const std::string& path() const { return path_; }
  // What stood at path() when it was created, to tell whether it was written since.
  const platform::FileStamp& createdStamp() const { return createdStamp_; }

  // Replaces the temporary's content with `bytes`. Throws OutputError.
  void write(std::string_view bytes) const;
  // Takes bytes piece by piece, in order.
  using Sink = std::function<void(std::string_view)>;
  // Replaces the temporary's content with the pieces `produce` hands to the sink it is given,
  // so that nobody holds the whole content. Throws OutputError; what `produce` throws passes
  // through, the temporary then incomplete (it is never published unless publish() is called).
  void write(const std::function<void(const Sink&)>& produce) const;

  // Puts the complete temporary in place of the target, or copies it to standard output.
  // Throws OutputError; the target is then as it was.
  void publish();

 private:
  void remove();

  std::string target_;
  std::string path_;
  std::string failure_;
  bool created_ = false;
  bool published_ = false;
  int remembered_ = -1;   // its place among the temporaries a signal removes (platform.h)
  std::string replaced_;  // the file publish() replaces: the target after its links
  platform::FileStamp createdStamp_;
};

// Why `target` can not be an output ("is a directory", "is not a regular file"; a device or a
// pipe would be written in place, never replaced whole), or empty when it can. A missing
// target can.
std::string outputTargetProblem(const std::string& target);

// The system's words for the error number `error` ("No space left on device").
std::string systemReason(int error);

// The name of the private temporary for a target named `name` in a folder whose path (with its
// separator) takes `folderBytes`, at most `maxPathBytes` long with it; `random` is its random
// part. Empty when nothing fits. (For the tests.)
std::string temporaryName(std::string_view name, std::size_t folderBytes, std::size_t maxPathBytes,
                          std::string_view random);

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_HOST_OUTPUT_FILE_H
