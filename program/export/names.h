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
#include <utility>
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
// Names of the plug-in's numbering (CONTROLn, TRANSn, and the tips' CONTROLn_end, TRANSn_end,
// for n up to about twice the scene's names) are instead a byte of flags at n of an array of
// their kind: nearly every name of a large scene, found without hashing or a cache miss.
class NameTable {
 public:
  // A table for about `sceneNames` names of the scene, added by addScene before any is handed
  // out.
  explicit NameTable(std::size_t sceneNames);
  explicit NameTable(const std::vector<std::string_view>& sceneNames);

  void addScene(std::string_view sceneName);
  // The largest n of the scene's names CONTROLn and TRANSn, where known before they are added:
  // room for their flags taken at once.
  void expectNumbers(std::uint32_t control, std::uint32_t transform);

  // For a name of the plug-in's numbering, CONTROLn (`control`) or TRANSn, without its text:
  // addScenePlain does what addScene of it does, ownPlain what own of it does where that name
  // is free. Each does nothing and returns false where the name is not kept by its number or
  // (ownPlain) is taken: then the text is for addScene or own.
  bool addScenePlain(bool control, std::uint32_t n);
  bool ownPlain(bool control, std::uint32_t n);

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
  // 16 bytes: every name here is portable, so at most kMaxNameBytes long.
  struct Entry {
    std::size_t offset;  // of its bytes in arena_
    std::uint32_t next;  // as a base: the next number to try (0: none tried yet)
    std::uint8_t length;
    std::uint8_t flags;
  };
  // A place of the hash table: the entry there, and a part of its hash that most probes stop
  // at without looking at the entry.
  struct Slot {
    std::uint32_t entry;
    std::uint32_t tag;
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // A name the table knows: an entry of the hash table (kind < 0) or a numbered name.
  struct Known {
    int kind;             // index into numbered_, or -1
    std::uint32_t index;  // into entries_, or the number n
  };
  static constexpr int kNumberedKinds = 4;  // CONTROLn, CONTROLn_end, TRANSn, TRANSn_end

  // The kind and number of a numbered name; kind -1 for any other.
  Known numbered(std::string_view name) const;
  // The entry of `name`, added (with no flags) when there is none.
  Known entry(std::string_view name);
  // The entry of a numbered name, added where there is none.
  Known numberedEntry(Known k);
  // Whether `name` is known with a flag of `flags`.
  bool has(std::string_view name, std::uint8_t flags) const;
  std::uint8_t& flags(const Known& k) {
    return k.kind < 0 ? entries_[k.index].flags : numbered_[k.kind][k.index];
  }
  std::uint32_t& next(const Known& k) {
    return k.kind < 0 ? entries_[k.index].next
                      : numberedNext(k.index * kNumberedKinds + static_cast<std::uint32_t>(k.kind));
  }
  // The counter of the numbered base `key` (n * kNumberedKinds + kind), 0 when new.
  std::uint32_t& numberedNext(std::uint32_t key);

  // The hash table's entry of `name`, added when there is none.
  std::uint32_t hashed(std::string_view name);
  // The hash table's entry of `name`, or kNone.
  std::uint32_t find(std::string_view name) const;
  // The slot of `name`, or the empty one where it would go.
  std::size_t slotOf(std::string_view name, std::uint64_t hash) const;
  std::string_view text(const Entry& e) const {
    return std::string_view(arena_).substr(e.offset, e.length);
  }
  // `portable` while no entry of it has a flag of `reserved` or is taken, else the next BASE_k.
  std::string take(std::string_view portable, std::uint8_t reserved);

  std::uint32_t numberedBelow_;  // numbered names from this n on are in the hash table
  std::vector<std::uint8_t> numbered_[kNumberedKinds];  // flags by n, as far as one was set
  // The counters of the few numbered bases that have one: open addressing, a power of two of
  // places, at most half used, each its key + 1 (0: free) and the counter.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> numberedNext_;
  std::size_t numberedNexts_ = 0;
  std::string arena_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two of them, at most 60 % used
};

}  // namespace rigmint::exporter

#endif  // RIGMINT_PROGRAM_EXPORT_NAMES_H
