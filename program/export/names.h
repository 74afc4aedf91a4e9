// Unique names for what an export writes, taken from the scene's bone names.
//
// Importers rename what they dislike: three.js's GLTFLoader drops '[', ']', '.', ':' and '/' and
// turns white space into '_', Godot drops '.', ':', '@', '/', '"' and '%', Blender cuts names at
// 63 bytes, and each makes names unique its own way. Names made here hold none of those
// characters, are at most 63 bytes long and are unique, so that every one of them arrives as
// written.
#ifndef RIGMINT_PROGRAM_EXPORT_NAMES_H
#define RIGMINT_PROGRAM_EXPORT_NAMES_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rigmint::exporter {

// The longest name every importer keeps whole, in bytes.
inline constexpr std::size_t kMaxNameBytes = 63;

// A name every importer keeps as it is: valid UTF-8 with no white space, control characters or
// any of [ ] . : / @ " %, at most kMaxNameBytes long. Each byte that is not part of such a name
// becomes '_'; the name is cut at a character's start; an empty name becomes "bone".
std::string portableName(const std::string& name);

// Hands out names that are unique among themselves and never equal a name of the scene (made
// portable) unless they are that bone's own. A name already given gets a number: BASE_2,
// BASE_3, ..., counted per base name, so that handing out n names takes time linear in n
// whatever they are. Deterministic: the same calls in the same order give the same names.
class NameTable {
 public:
  explicit NameTable(const std::vector<std::string>& sceneNames);

  // The name of a bone called `sceneName` in the scene: its own (made portable) while that is
  // free and, when making it portable changed it, no bone of the scene is called so; else the
  // first free of NAME_2, NAME_3, ... that is no name of the scene.
  std::string own(const std::string& sceneName);

  // A made-up name: `base` (made portable) while that is free and no name of the scene, else
  // the first such of BASE_2, BASE_3, ...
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

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_NAMES_H
