/*
 * Reads an input strictly forward through one handle, so that pipes work like files. Bytes peeked
 * at by start() are kept in memory, and read() hands them over before it goes on to the handle.
 * Peeking therefore has to come before the first read().
 */
#include "program/readers/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "program/readers/mesh.h"
#include "program/text/reader_text.h"

namespace rigmint {

std::string InputFile::nameOf(const std::string& path) {
  return path == kStandardInput ? "standard input" : path;
}

InputFile::InputFile(const std::string& path) : path_(path), name_(nameOf(path)) {
  if (isStandardInput()) {
    file_ = stdin;
    return;
  }
  // Looking at what stands there opens nothing: a FIFO is opened once, below.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status))
    throw InputError(shown(name_) + ": cannot read: is a directory");
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    // Stays unset for anything but a regular file, or when the size can't be had.
    if (!ec) size_ = bytes;
  }
  // Cleared so that a stale error isn't reported as the reason.
  errno = 0;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    throw InputError(shown(name_) +
                     ": cannot open: " + (errno != 0 ? std::strerror(errno) : "unknown error"));
  }
}

InputFile::~InputFile() {
  // Standard input belongs to the process, so it stays open.
  if (file_ != nullptr && !isStandardInput()) std::fclose(file_);
}

std::size_t InputFile::readFile(char* data, std::size_t room) {
  // fread hands over fewer bytes than asked for only at the end or on an error, from a pipe too.
  const std::size_t n = std::fread(data, 1, room, file_);
  if (n < room && std::ferror(file_)) throw InputError(shown(name_) + ": cannot read");
  return n;
}

std::string_view InputFile::start(std::size_t n) {
  if (!started_ && start_.size() < n) {
    const std::size_t had = start_.size();
    start_.resize(n);
    // Reads only what is missing, then trims the buffer to the bytes that came.
    start_.resize(had + readFile(start_.data() + had, n - had));
  }
  return std::string_view(start_).substr(0, n);
}

std::size_t InputFile::read(char* data, std::size_t room) {
  started_ = true;
  std::size_t n = 0;
  if (kept_ < start_.size()) {
    n = std::min(room, start_.size() - kept_);
    std::memcpy(data, start_.data() + kept_, n);
    kept_ += n;
  }
  // A request met from the kept bytes doesn't touch the handle. With 16 kept, two reads of 10 take
  // 10, then 6 plus 4 from the file.
  return n == room ? n : n + readFile(data + n, room - n);
}

}  // namespace rigmint
