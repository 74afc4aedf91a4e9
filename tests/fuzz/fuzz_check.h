// What every fuzz target checks beyond "no crash": a broken promise aborts with the input's
// trouble named, and libFuzzer keeps the input that caused it.
#ifndef RIGMINT_TESTS_FUZZ_FUZZ_CHECK_H
#define RIGMINT_TESTS_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace rigmint::fuzz {

[[noreturn]] inline void broken(const char* promise, std::string_view detail) {
  std::fprintf(stderr, "broken promise: %s: %.*s\n", promise, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool kept, const char* promise, std::string_view detail = {}) {
  if (!kept) broken(promise, detail);
}

// A message as rigmint prints it: one line without control bytes (outside input is shown
// escaped) and of bounded length (long values are cut).
inline void checkMessageText(std::string_view message) {
  for (const char c : message) {
    const auto u = static_cast<unsigned char>(c);
    check(u >= 0x20 && u != 0x7F, "a message holds no control byte", message);
  }
  check(message.size() < 4096, "a message is of bounded length", message.substr(0, 200));
}

}  // namespace rigmint::fuzz

#endif  // RIGMINT_TESTS_FUZZ_FUZZ_CHECK_H
