// The scene's text on its way out: a fixed buffer in front of a byte sink, with the file's one way
// of writing integers and doubles and its one line end (CR LF).
#ifndef RIGMINT_PLUGIN_SCENE_SCENE_OUTPUT_H
#define RIGMINT_PLUGIN_SCENE_SCENE_OUTPUT_H

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "plugin/scene/number_format.h"

// Where the bytes go: the scene file, or anything standing in for it.
class SceneSink {
 public:
  virtual ~SceneSink() = default;
  // Takes `size` bytes; false when they could not all be written.
  virtual bool write(const char* data, size_t size) = 0;
};

class SceneOutput {
 public:
  static constexpr size_t kBufferSize =
      1024 * 1024;  // one large buffer; the scene is never held whole

  explicit SceneOutput(SceneSink& sink);
  SceneOutput(const SceneOutput&) = delete;
  SceneOutput& operator=(const SceneOutput&) = delete;

  SceneOutput& text(std::string_view text);
  SceneOutput& endLine();  // CR LF
  SceneOutput& line(std::string_view whole) { return text(whole).endLine(); }

  // `size` free bytes (at most kBufferSize) at the end of the buffer, flushing first if needed,
  // to be written directly and then handed back with commit(). ReservedText does both.
  char* reserve(size_t size);
  void commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }

  // Hands everything buffered to the sink. False when the sink has failed at any point; once it
  // has, nothing more is passed to it.
  bool flush();

 private:
  SceneSink& sink_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

// Writes words and numbers one after another into memory the caller has made room for.
class TextCursor {
 public:
  static constexpr size_t kIntegerMax = kFormattedIntegerMax;

  explicit TextCursor(char* at) : at_(at) {}

  // A literal, its length known at compile time.
  template <size_t N>
  TextCursor& text(const char (&literal)[N]) {
    std::memcpy(at_, literal, N - 1);
    at_ += N - 1;
    return *this;
  }
  // Text made at run time, short as a rule: copied in steps of kStep bytes rather than through a
  // call of the library's copy. It may therefore read up to kStep - 1 bytes past the end of
  // `text`, which must be readable (as text written before in the same ReservedText is), and
  // write as many past the cursor's new place (ReservedText makes room for them).
  static constexpr size_t kStep = 16;
  TextCursor& text(std::string_view text) {
    // memmove: a step may read bytes the step before it wrote, past the end of `text`, which
    // never matter.
    for (size_t i = 0; i < text.size(); i += kStep) std::memmove(at_ + i, text.data() + i, kStep);
    at_ += text.size();
    return *this;
  }
  TextCursor& integer(int64_t value) {  // plain decimal, '-' when negative
    at_ += formatInteger(value, at_);
    return *this;
  }
  TextCursor& fixed6(double value) {  // six decimals, as the scene file writes every double
    at_ += formatFixed6Bits(std::bit_cast<uint64_t>(value), at_);
    return *this;
  }

  // Where the next byte goes.
  char* at() const { return at_; }

 private:
  char* at_;
};

// A piece of text of known greatest size written straight into the output's buffer: the room is
// reserved once, every word and number after that is a plain copy or conversion in place, and
// the piece is committed when this goes out of scope.
class ReservedText : public TextCursor {
 public:
  ReservedText(SceneOutput& out, size_t room)
      : TextCursor(out.reserve(room + kStep)), out_(out), limit_(at() + room) {}
  ReservedText(const ReservedText&) = delete;
  ReservedText& operator=(const ReservedText&) = delete;
  ~ReservedText() {
    assert(at() <= limit_);
    out_.commit(at());
  }

 private:
  SceneOutput& out_;
  const char* limit_;
};

#endif  // RIGMINT_PLUGIN_SCENE_SCENE_OUTPUT_H
