// An input read once, through one open, whatever it is: a regular file, a pipe, a named FIFO, a
// device, or standard input ("-"). Its first bytes can be looked at to tell what it holds; they
// are then read again as the start of it, so nothing is opened twice and nothing of a stream is
// lost.
#ifndef RIGMINT_PROGRAM_READERS_INPUT_FILE_H
#define RIGMINT_PROGRAM_READERS_INPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rigmint {

class InputFile {
 public:
  static constexpr std::string_view kStandardInput = "-";

  // How messages name the input at `path`: the path, or "standard input" for "-".
  static std::string nameOf(const std::string& path);

  // Opens `path` ("-": standard input). Throws InputError naming it: "PATH: cannot read: is a
  // directory", "PATH: cannot open: REASON".
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }  // as given
  const std::string& name() const { return name_; }  // as messages name it (nameOf)
  bool isStandardInput() const { return path_ == kStandardInput; }
  // The size of a regular file when it was opened; nothing for a stream.
  std::optional<std::uint64_t> size() const { return size_; }
  // The file as opened, for reading parts of it at given offsets beside read() (which those
  // reads must not disturb: see platform::readFileAt).
  std::FILE* handle() const { return file_; }

  // Up to `n` of its first bytes, fewer only when it holds fewer; read once and kept for the
  // reads after. Only before the first read(). Throws InputError "NAME: cannot read".
  std::string_view start(std::size_t n);

  // Reads up to `room` bytes into `data`, the kept start first; returns how many, 0 at the end.
  // Throws InputError "NAME: cannot read".
  std::size_t read(char* data, std::size_t room);

 private:
  std::size_t readFile(char* data, std::size_t room);

  std::string path_;
  std::string name_;
  std::optional<std::uint64_t> size_;
  std::FILE* file_ = nullptr;
  std::string start_;     // the bytes start() looked at
  std::size_t kept_ = 0;  // how many of them read() has handed over
  bool started_ = false;  // read() was called
};

}  // namespace rigmint

#endif  // RIGMINT_PROGRAM_READERS_INPUT_FILE_H
