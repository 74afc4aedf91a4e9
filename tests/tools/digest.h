// The digest the dump tools print with --digest: 64-bit FNV-1a of their whole text, so that two
// builds can be compared by one line.
#ifndef RIGMINT_TESTS_TOOLS_DIGEST_H
#define RIGMINT_TESTS_TOOLS_DIGEST_H

#include <cstdint>
#include <string>

namespace rigmint::testing {

inline std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

}  // namespace rigmint::testing

#endif  // RIGMINT_TESTS_TOOLS_DIGEST_H
