// Hints to the memory system for walks that visit memory in an order it can not foresee.
#ifndef RIGMINT_PLUGIN_FRAME_PREFETCH_H
#define RIGMINT_PLUGIN_FRAME_PREFETCH_H

#include <cstddef>

// Asks for the memory at `address` ahead of its use, where the compiler can; otherwise nothing.
// Never faults: the address need not be valid.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// Asks for every cache line of the bytes [first, last).
inline void prefetchRange(const void* first, const void* last) {
  constexpr std::size_t kLine = 64;
  for (const char* at = static_cast<const char*>(first); at < static_cast<const char*>(last);
       at += kLine) {
    prefetch(at);
  }
}

#endif  // RIGMINT_PLUGIN_FRAME_PREFETCH_H
