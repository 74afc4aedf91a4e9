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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rigmint::exporter {

// The longest name every importer keeps whole, in bytes.
inline constexpr std::size_t kMaxNameBytes = 63;

// A name every importer keeps as it is: valid UTF-8 with no white space, control characters or
// any of [ ] . : / @ " %, at most kMaxNameBytes long. Each byte that is not part of such a name
// becomes '_'; the name is cut at a character's start; an empty name becomes "bone".
std::string portableName(std::string_view name);

// Hands out names that are unique among themselves and never equal a name of the scene (made
// portable) unless they are that bone's own. A name already given gets a number: BASE_2,
// BASE_3, ..., counted per base name, so that handing out n names takes time linear in n
// whatever they are. Deterministic: the same calls in the same order give the same names.
//
// Every name the table knows (the scene's, those handed out, and the bases numbered) is one
// entry of one open-addressed hash table, its bytes in one arena: no string or node of its own.
class NameTable {
 public:
  explicit NameTable(const std::vector<std::string_view>& sceneNames);

  // The name of a bone called `sceneName` in the scene: its own (made portable) while that is
  // free and, when making it portable changed it, no bone of the scene is called so; else the
  // first free of NAME_2, NAME_3, ... that is no name of the scene.
  std::string own(std::string_view sceneName);

  // A made-up name: `base` (made portable) while that is free and no name of the scene, else
  // the first such of BASE_2, BASE_3, ...
  std::string made(std::string_view base);

 private:
  enum : std::uint8_t {
    kScene = 1,      // a name of the scene, made portable
    kAsWritten = 2,  // a name of the scene that was portable already
    kTaken = 4,      // handed out
  };
  struct Entry {
    std::size_t offset;  // of its bytes in arena_
    std::uint32_t length;
    std::uint8_t flags;
    std::size_t hash;
    std::size_t next;  // as a base: the next number to try (0: none tried yet)
  };

  void add(std::string_view sceneName);
  // The entry of `name`, added (with no flags) when there is none.
  std::size_t entry(std::string_view name);
  // The entry of `name`, or kNone.
  std::size_t find(std::string_view name, std::size_t hash) const;
  std::size_t slotOf(std::string_view name, std::size_t hash) const;
  std::string_view text(const Entry& e) const { return std::string_view(arena_).substr(e.offset, e.length); }
  // `portable` while no entry of it has a flag of `reserved` or is taken, else the next BASE_k.
  std::string take(std::string_view portable, std::uint8_t reserved);

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string arena_;
  std::vector<Entry> entries_;
  std::vector<std::size_t> slots_;  // an entry's index, or kNone; a power of two of them
};

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_NAMES_H
