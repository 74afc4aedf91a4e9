// Small text helpers the readers share for names and messages.
#ifndef RIGMINT_PROGRAM_TEXT_READER_TEXT_H
#define RIGMINT_PROGRAM_TEXT_READER_TEXT_H

#include <algorithm>
#include <cstddef>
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

// The length of the UTF-8 sequence that starts at byte `i` of `s`, or 0 when none does: overlong
// forms, surrogates and code points above U+10FFFF are not UTF-8. For names bound for formats and
// pictures that take UTF-8 only.
inline std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  unsigned min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  unsigned code = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < min || code > 0x10FFFF || surrogate ? 0 : n;
}

// How much of a value a message shows: more than the longest scene path the plug-in takes.
inline constexpr size_t kShownBytes = 300;

// Outside text (a path, an argument, a name, a piece of a file) as a message shows it, so that
// it can neither break the message over lines nor flood it: a control byte (below 0x20, or 0x7F)
// is written as \n, \r, \t or \xHH, and text longer than `most` bytes is cut there (never
// inside a UTF-8 character) and followed by "...". Every message of rigmint that echoes outside
// input shows it through this.
inline std::string shown(std::string_view text, size_t most = kShownBytes) {
  size_t kept = text.size();
  if (kept > most) {
    kept = most;
    // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
    for (size_t back = 0;
         back < 3 && kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80; ++back)
      --kept;
  }
  std::string out;
  out.reserve(kept + 3);
  for (const char c : text.substr(0, kept)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out += digits[u >> 4];
      out += digits[u & 15];
    }
  }
  if (kept < text.size()) out += "...";
  return out;
}

// A piece of the file quoted for a message: at most 40 bytes of it, shown as above.
// Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on "'" + std::string.
inline std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out += shown(text, 40);
  out += '\'';
  return out;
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

#endif  // RIGMINT_PROGRAM_TEXT_READER_TEXT_H
