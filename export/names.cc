/*
 * Cleans bone names into portable text, then numbers them until unique. Both own and made end in
 * take, which records each result, so call order decides who gets the unnumbered name.
 */
#include "export/names.h"

#include "headless/readers/reader_text.h"

namespace rigmint::exporter {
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
  // A name that cleaning altered could equal another bone's scene name, so it loses the exemption.
  return take(portable, portable == sceneName);
}

std::string NameTable::made(const std::string& base) {
  return take(portableName(base), false);
}

std::string NameTable::take(const std::string& candidate, bool mayBeSceneName) {
  std::string name = candidate;
  for (int k = 2; taken_.count(name) || (!mayBeSceneName && scene_.count(name)); ++k) {
    name = candidate + '.' + std::to_string(k);
    // With "a" taken, "a.2" is tried but skipped if any scene bone bears it.
    mayBeSceneName = false;
  }
  taken_.insert(name);
  return name;
}

}  // namespace rigmint::exporter
