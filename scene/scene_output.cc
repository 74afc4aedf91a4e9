/*
 * Gathers text and numbers in one 64 KiB buffer and hands it to the sink when the next piece does
 * not fit or flush() is called. Nothing is flushed on destruction, so a caller ends with flush(),
 * whose result covers earlier failures too.
 */
#include "scene/scene_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "scene/number_format.h"

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kIntegerMax = 24;  // sign and the 19 digits of a 64-bit value, with room
}  // namespace

SceneOutput::SceneOutput(SceneSink& sink) : sink_(sink), buffer_(new char[kBufferSize]) {}

char* SceneOutput::room(size_t size) {
  // `size` must not exceed kBufferSize, as a flush frees no more than that.
  if (kBufferSize - used_ < size) flush();
  return buffer_.get() + used_;
}

SceneOutput& SceneOutput::text(std::string_view text) {
  while (!text.empty()) {
    if (used_ == kBufferSize) flush();
    // With 65530 bytes used, a 10-byte text is split: 6 fill the buffer, and the other 4 follow
    // after a flush.
    const size_t part = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), part);
    used_ += part;
    text.remove_prefix(part);
  }
  return *this;
}

SceneOutput& SceneOutput::integer(int64_t value) {
  char* at = room(kIntegerMax);
  used_ += static_cast<size_t>(std::to_chars(at, at + kIntegerMax, value).ptr - at);
  return *this;
}

SceneOutput& SceneOutput::fixed6(double value) {
  used_ += formatFixed6(value, room(kFormattedDoubleMax));
  return *this;
}

SceneOutput& SceneOutput::endLine() { return text(kLineEnd); }

bool SceneOutput::flush() {
  if (!failed_ && used_ > 0 && !sink_.write(buffer_.get(), used_)) failed_ = true;
  // Emptied after a failure too, so later calls still find room; their output is dropped.
  used_ = 0;
  return !failed_;
}
