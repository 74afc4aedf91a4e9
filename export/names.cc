#include "export/names.h"

namespace rigmint::exporter {
namespace {

// The length of the UTF-8 sequence at `i`, or 0 when none starts there. Overlong forms,
// surrogates and code points above U+10FFFF are not UTF-8.
std::size_t utf8Length(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  unsigned long code = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, code = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i + k) & 0x3F);
  }
  const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string portableName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c > 0x20 && c < 0x7F) {
      out += name[i++];
    } else if (const std::size_t n = c >= 0x80 ? utf8Length(name, i) : 0) {
      out.append(name, i, n);
      i += n;
    } else {
      out += '_';
      ++i;
    }
  }
  return out.empty() ? "bone" : out;
}

NameTable::NameTable(const std::vector<std::string>& sceneNames)
    : scene_(sceneNames.begin(), sceneNames.end()) {}

std::string NameTable::own(const std::string& sceneName) {
  const std::string portable = portableName(sceneName);
  return take(portable, portable == sceneName);
}

std::string NameTable::made(const std::string& base) {
  return take(portableName(base), false);
}

std::string NameTable::take(const std::string& candidate, bool mayBeSceneName) {
  std::string name = candidate;
  for (int k = 2; taken_.count(name) || (!mayBeSceneName && scene_.count(name)); ++k) {
    name = candidate + '.' + std::to_string(k);
    mayBeSceneName = false;
  }
  taken_.insert(name);
  return name;
}

}  // namespace rigmint::exporter
