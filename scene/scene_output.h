// The scene's text on its way out: a fixed buffer in front of a byte sink, with the file's one way
// of writing integers and doubles and its one line end (CR LF).
#ifndef RIGMINT_SCENE_SCENE_OUTPUT_H
#define RIGMINT_SCENE_SCENE_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Where the bytes go: the scene file, or anything standing in for it.
class SceneSink {
 public:
  virtual ~SceneSink() = default;
  // Takes `size` bytes; false when they could not all be written.
  virtual bool write(const char* data, size_t size) = 0;
};

class SceneOutput {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  explicit SceneOutput(SceneSink& sink);
  SceneOutput(const SceneOutput&) = delete;
  SceneOutput& operator=(const SceneOutput&) = delete;

  SceneOutput& text(std::string_view text);
  SceneOutput& integer(int64_t value);  // plain decimal, '-' when negative
  SceneOutput& fixed6(double value);    // six decimals, as the scene file writes every double
  SceneOutput& endLine();               // CR LF
  SceneOutput& line(std::string_view whole) { return text(whole).endLine(); }

  // Hands everything buffered to the sink. False when the sink has failed at any point; once it
  // has, nothing more is passed to it.
  bool flush();

 private:
  char* room(size_t size);  // `size` free bytes at the end of the buffer, flushing if needed

  SceneSink& sink_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

#endif  // RIGMINT_SCENE_SCENE_OUTPUT_H
