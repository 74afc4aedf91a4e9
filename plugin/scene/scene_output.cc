/*
 * Gathers text in one fixed buffer that reaches the sink only when room runs out or flush() is
 * called, so the last bytes need a final flush().
 */
#include "plugin/scene/scene_output.h"

#include <algorithm>

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

SceneOutput::SceneOutput(SceneSink& sink) : sink_(sink), buffer_(new char[kBufferSize]) {}

char* SceneOutput::reserve(size_t size) {
  assert(size <= kBufferSize);
  if (kBufferSize - used_ < size) flush();
  return buffer_.get() + used_;
}

SceneOutput& SceneOutput::text(std::string_view text) {
  while (!text.empty()) {
    if (used_ == kBufferSize) flush();
    const size_t part = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, text.data(), part);
    used_ += part;
    text.remove_prefix(part);
  }
  return *this;
}

SceneOutput& SceneOutput::endLine() {
  return text(kLineEnd);
}

bool SceneOutput::flush() {
  if (!failed_ && used_ > 0 && !sink_.write(buffer_.get(), used_)) failed_ = true;
  // Emptied even after a failure, so reserve() and text() still find room and later output is
  // simply dropped.
  used_ = 0;
  return !failed_;
}
