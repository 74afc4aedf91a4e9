// Unique names for what an export writes, taken from the scene's bone names.
#ifndef RIGMINT_EXPORT_NAMES_H
#define RIGMINT_EXPORT_NAMES_H

#include <string>
#include <unordered_set>
#include <vector>

namespace rigmint::exporter {

// A name every importer keeps as it is: valid UTF-8 with no white space or control characters.
// Each byte that is not part of such a name becomes '_'; an empty name becomes "bone".
std::string portableName(const std::string& name);

// Hands out names that are unique among themselves and never equal a name of the scene unless
// they are that bone's own. Deterministic: the same calls in the same order give the same names.
class NameTable {
 public:
  explicit NameTable(const std::vector<std::string>& sceneNames);

  // The name of a bone called `sceneName` in the scene: its own (made portable) while that is
  // free, else the first free of NAME.2, NAME.3, ...
  std::string own(const std::string& sceneName);

  // A made-up name: `base` (made portable) while that is free and no name of the scene, else
  // the first such of BASE.2, BASE.3, ...
  std::string made(const std::string& base);

 private:
  std::string take(const std::string& candidate, bool mayBeSceneName);

  std::unordered_set<std::string> scene_;
  std::unordered_set<std::string> taken_;
};

}  // namespace rigmint::exporter

#endif  // RIGMINT_EXPORT_NAMES_H
