#include "program/export/names.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

#include "program/text/reader_text.h"

namespace rigmint::exporter {
namespace {

// Numbered names are kept by number up to this n, so that n * 4 + kind + 1 fits 32 bits.
constexpr std::size_t kMostNumbered = std::size_t{1} << 30;

// Printable ASCII that some importer drops or changes.
bool renamed(char c) {
  switch (c) {
    case '[':
    case ']':
    case '.':
    case ':':
    case '/':
    case '@':
    case '"':
    case '%':
      return true;
    default:
      return false;
  }
}

// `name` cut to at most `bytes`, at the start of a character.
std::string cut(std::string_view name, std::size_t bytes) {
  if (name.size() <= bytes) return std::string(name);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

// How many bytes the character at `i` takes where a name keeps it; 0 where it becomes '_'.
std::size_t keptLength(std::string_view name, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(name[i]);
  if (c > 0x20 && c < 0x7F) return renamed(name[i]) ? 0 : 1;
  return c >= 0x80 ? utf8Length(name, i) : 0;
}

// A name's hash, spread over 64 bits: the low ones place it, the high ones are its tag.
std::uint64_t hashOf(std::string_view name) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>()(name)) * 0x9E3779B97F4A7C15ull;
}

std::uint32_t tagOf(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash >> 32);
}

// `name` as portableName gives it: nothing to replace and not too long.
bool isPortable(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = keptLength(name, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string portableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    if (const std::size_t n = keptLength(name, i)) {
      out.append(name, i, n);
      i += n;
    } else {
      out += '_';
      ++i;
    }
  }
  return out.empty() ? "bone" : cut(out, kMaxNameBytes);
}

NameTable::NameTable(std::size_t sceneNames)
    : numberedBelow_(static_cast<std::uint32_t>(
          std::min<std::size_t>(sceneNames, kMostNumbered / 2 - 16) * 2 + 16)) {
  // Room for the names of the scene that are not numbered and as many again handed out (a
  // bone's and its tip's) without growing. Numbered names go elsewhere, so start small and
  // grow: the first grow replaces a table the scene's other names fill.
  slots_.assign(16, {kNone, 0});
}

NameTable::NameTable(const std::vector<std::string_view>& sceneNames)
    : NameTable(sceneNames.size()) {
  for (const std::string_view n : sceneNames) addScene(n);
}

void NameTable::addScene(std::string_view sceneName) {
  const std::uint8_t asWritten = isPortable(sceneName) ? kAsWritten : 0;
  const Known k = asWritten ? entry(sceneName) : entry(portableName(sceneName));
  flags(k) |= kScene | asWritten;
}

NameTable::Known NameTable::numbered(std::string_view name) const {
  static constexpr Known kOther = {-1, 0};
  int kind;
  std::size_t i;
  if (name.starts_with("CONTROL")) {
    kind = 0;
    i = 7;
  } else if (name.starts_with("TRANS")) {
    kind = 2;
    i = 5;
  } else {
    return kOther;
  }
  if (i == name.size() || name[i] < '1' || name[i] > '9') return kOther;
  std::uint64_t n = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    n = n * 10 + static_cast<std::uint64_t>(name[i] - '0');
    if (n >= numberedBelow_) return kOther;
  }
  const std::string_view rest = name.substr(i);
  if (rest.empty()) return {kind, static_cast<std::uint32_t>(n)};
  if (rest == "_end") return {kind + 1, static_cast<std::uint32_t>(n)};
  return kOther;
}

NameTable::Known NameTable::entry(std::string_view name) {
  const Known k = numbered(name);
  if (k.kind < 0) return {-1, hashed(name)};
  return numberedEntry(k);
}

bool NameTable::addScenePlain(bool control, std::uint32_t n) {
  if (n == 0 || n >= numberedBelow_) return false;
  flags(numberedEntry({control ? 0 : 2, n})) |= kScene | kAsWritten;
  return true;
}

bool NameTable::ownPlain(bool control, std::uint32_t n) {
  if (n == 0 || n >= numberedBelow_) return false;
  std::uint8_t& f = flags(numberedEntry({control ? 0 : 2, n}));
  if (f & kTaken) return false;
  f |= kTaken;
  return true;
}

NameTable::Known NameTable::numberedEntry(Known k) {
  std::vector<std::uint8_t>& kind = numbered_[k.kind];
  if (k.index >= kind.size()) {
    // Twice as far each time, within the room expectNumbers took where there is one.
    std::size_t size = std::min<std::size_t>(2 * kind.size(), numberedBelow_);
    if (k.index < kind.capacity()) size = std::min(size, kind.capacity());
    kind.resize(std::max<std::size_t>(k.index + 1, size));
  }
  return k;
}

void NameTable::expectNumbers(std::uint32_t control, std::uint32_t transform) {
  // A name and its tip's: CONTROLn, CONTROLn_end, TRANSn, TRANSn_end.
  for (int kind = 0; kind < kNumberedKinds; ++kind) {
    const std::uint32_t largest = kind < 2 ? control : transform;
    numbered_[kind].reserve(std::min<std::size_t>(std::size_t{largest} + 1, numberedBelow_));
  }
}

std::uint32_t& NameTable::numberedNext(std::uint32_t key) {
  auto placeOf = [this](std::uint32_t k) {
    const std::size_t mask = numberedNext_.size() - 1;
    std::size_t at = static_cast<std::size_t>(k * 0x9E3779B1u) & mask;
    while (numberedNext_[at].first != 0 && numberedNext_[at].first != k + 1) at = (at + 1) & mask;
    return at;
  };
  if (!numberedNext_.empty()) {
    const std::size_t at = placeOf(key);
    if (numberedNext_[at].first != 0) return numberedNext_[at].second;
  }
  if (2 * (numberedNexts_ + 1) > numberedNext_.size()) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> old(
        std::max<std::size_t>(16, 2 * numberedNext_.size()));
    old.swap(numberedNext_);
    for (const auto& [k, next] : old) {
      if (k != 0) numberedNext_[placeOf(k - 1)] = {k, next};
    }
  }
  ++numberedNexts_;
  auto& place = numberedNext_[placeOf(key)];
  place = {key + 1, 0};
  return place.second;
}

bool NameTable::has(std::string_view name, std::uint8_t wanted) const {
  const Known k = numbered(name);
  if (k.kind >= 0) {
    const std::vector<std::uint8_t>& kind = numbered_[k.kind];
    return k.index < kind.size() && (kind[k.index] & wanted);
  }
  const std::uint32_t e = find(name);
  return e != kNone && (entries_[e].flags & wanted);
}

std::size_t NameTable::slotOf(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = tagOf(hash);
  std::size_t s = static_cast<std::size_t>(hash) & mask;
  while (slots_[s].entry != kNone &&
         (slots_[s].tag != tag || text(entries_[slots_[s].entry]) != name)) {
    s = (s + 1) & mask;
  }
  return s;
}

std::uint32_t NameTable::find(std::string_view name) const {
  return slots_[slotOf(name, hashOf(name))].entry;
}

std::uint32_t NameTable::hashed(std::string_view name) {
  const std::uint64_t hash = hashOf(name);
  std::size_t s = slotOf(name, hash);
  if (slots_[s].entry != kNone) return slots_[s].entry;
  if ((entries_.size() + 1) * 5 > slots_.size() * 3) {
    // Too full to probe quickly: twice the slots, every entry placed again.
    slots_.assign(slots_.size() * 2, {kNone, 0});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::uint64_t h = hashOf(text(entries_[i]));
      slots_[slotOf(text(entries_[i]), h)] = {static_cast<std::uint32_t>(i), tagOf(h)};
    }
    s = slotOf(name, hash);
  }
  const auto e = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back({arena_.size(), 0, static_cast<std::uint8_t>(name.size()), 0});
  arena_ += name;
  slots_[s] = {e, tagOf(hash)};
  return e;
}

std::string NameTable::own(std::string_view sceneName) {
  if (isPortable(sceneName)) return take(sceneName, 0);
  // A name that had to change yields to a bone that is called so in the scene.
  return take(portableName(sceneName), kAsWritten);
}

std::string NameTable::made(std::string_view base) {
  return isPortable(base) ? take(base, kScene) : take(portableName(base), kScene);
}

std::string NameTable::take(std::string_view portable, std::uint8_t reserved) {
  const Known base = entry(portable);
  if (!(flags(base) & (kTaken | reserved))) {
    flags(base) |= kTaken;
    return std::string(portable);
  }
  // Every name BASE_k is the candidate of one base and one k only (k has no leading zero and
  // no '_'), and the base's counter only grows: each name that is taken or the scene's stops
  // one try at most, so all tries together are linear in the names.
  std::uint32_t k = next(base) == 0 ? 2 : next(base);
  std::string name;
  while (true) {
    const std::string suffix = '_' + std::to_string(k++);
    name = cut(portable, kMaxNameBytes - suffix.size()) + suffix;
    if (!has(name, kTaken | kScene)) break;
  }
  next(base) = k;
  flags(entry(name)) |= kTaken;
  return name;
}

}  // namespace rigmint::exporter
