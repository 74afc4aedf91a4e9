// Small text helpers the readers share for names and messages.
#ifndef RIGMINT_HEADLESS_READERS_READER_TEXT_H
#define RIGMINT_HEADLESS_READERS_READER_TEXT_H

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace rigmint {

// "0x1F"
inline std::string hexByte(char c) {
  static const char digits[] = "0123456789ABCDEF";
  const auto u = static_cast<unsigned char>(c);
  return std::string("0x") + digits[u >> 4] + digits[u & 15];
}

// A piece of the file quoted for a message: at most 40 bytes, controls shown as '?'.
inline std::string quoted(std::string_view text) {
  constexpr size_t kMost = 40;
  std::string out = "'";
  for (const char c : text.substr(0, kMost)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  if (text.size() > kMost) out += "...";
  return out + "'";
}

// "1 point", "3 points"
inline std::string counted(size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Adds a non-empty name once.
inline void addName(std::vector<std::string>& names, const std::string& name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
    names.push_back(name);
}

}  // namespace rigmint

#endif  // RIGMINT_HEADLESS_READERS_READER_TEXT_H
