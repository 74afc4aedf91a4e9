// The names the export gave before they were made in one flat table: hash sets of strings, kept
// as the reference the table's names are held to.
#ifndef RIGMINT_TESTS_EXPORT_NAMES_REFERENCE_H
#define RIGMINT_TESTS_EXPORT_NAMES_REFERENCE_H

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "program/export/names.h"

namespace rigmint::testing {
namespace reference {

using exporter::kMaxNameBytes;
using exporter::portableName;

// `name` cut to at most `bytes`, at the start of a character.
inline std::string cut(std::string name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

class ReferenceNameTable {
 public:
  explicit ReferenceNameTable(const std::vector<std::string>& sceneNames);
  std::string own(const std::string& sceneName);
  std::string made(const std::string& base);

 private:
  // `portable` while it is free and not in `reserved` (if given), else the next BASE_k.
  std::string take(const std::string& portable, const std::unordered_set<std::string>* reserved);
  bool free(const std::string& name) const;

  std::unordered_set<std::string> scene_;      // the scene's names, made portable
  std::unordered_set<std::string> asWritten_;  // those that were portable already
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, unsigned long> next_;  // for each base: the next number to try
};

inline ReferenceNameTable::ReferenceNameTable(const std::vector<std::string>& sceneNames) {
  scene_.reserve(sceneNames.size());
  for (const std::string& n : sceneNames) {
    std::string portable = portableName(n);
    if (portable == n) asWritten_.insert(portable);
    scene_.insert(std::move(portable));
  }
}

inline std::string ReferenceNameTable::own(const std::string& sceneName) {
  const std::string portable = portableName(sceneName);
  // A name that had to change yields to a bone that is called so in the scene.
  return take(portable, portable == sceneName ? nullptr : &asWritten_);
}

inline std::string ReferenceNameTable::made(const std::string& base) {
  return take(portableName(base), &scene_);
}

inline bool ReferenceNameTable::free(const std::string& name) const {
  return !taken_.count(name) && !scene_.count(name);
}

inline std::string ReferenceNameTable::take(const std::string& portable,
                                            const std::unordered_set<std::string>* reserved) {
  if (!taken_.count(portable) && (!reserved || !reserved->count(portable))) {
    taken_.insert(portable);
    return portable;
  }
  // Every name BASE_k is the candidate of one base and one k only (k has no leading zero and
  // no '_'), and the base's counter only grows: each name that is taken or the scene's stops
  // one try at most, so all tries together are linear in the names.
  unsigned long& k = next_.try_emplace(portable, 2).first->second;
  std::string name;
  do {
    const std::string suffix = '_' + std::to_string(k++);
    name = cut(portable, kMaxNameBytes - suffix.size()) + suffix;
  } while (!free(name));
  taken_.insert(name);
  return name;
}

}  // namespace reference

using reference::ReferenceNameTable;

}  // namespace rigmint::testing

#endif  // RIGMINT_TESTS_EXPORT_NAMES_REFERENCE_H
