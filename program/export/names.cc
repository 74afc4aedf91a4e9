#include "program/export/names.h"

#include <string_view>

#include "program/text/reader_text.h"

namespace rigmint::exporter {
namespace {

// Printable ASCII that some importer drops or changes.
bool renamed(char c) {
  return std::string_view("[].:/@\"%").find(c) != std::string_view::npos;
}

// `name` cut to at most `bytes`, at the start of a character.
std::string cut(std::string name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

std::string portableName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c > 0x20 && c < 0x7F && !renamed(name[i])) {
      out += name[i++];
    } else if (const std::size_t n = c >= 0x80 ? utf8Length(name, i) : 0) {
      out.append(name, i, n);
      i += n;
    } else {
      out += '_';
      ++i;
    }
  }
  return out.empty() ? "bone" : cut(std::move(out), kMaxNameBytes);
}

NameTable::NameTable(const std::vector<std::string>& sceneNames) {
  scene_.reserve(sceneNames.size());
  for (const std::string& n : sceneNames) {
    std::string portable = portableName(n);
    if (portable == n) asWritten_.insert(portable);
    scene_.insert(std::move(portable));
  }
}

std::string NameTable::own(const std::string& sceneName) {
  const std::string portable = portableName(sceneName);
  // A name that had to change yields to a bone that is called so in the scene.
  return take(portable, portable == sceneName ? nullptr : &asWritten_);
}

std::string NameTable::made(const std::string& base) {
  return take(portableName(base), &scene_);
}

bool NameTable::free(const std::string& name) const {
  return !taken_.count(name) && !scene_.count(name);
}

std::string NameTable::take(const std::string& portable,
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

}  // namespace rigmint::exporter
