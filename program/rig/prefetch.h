// Asking the processor for memory a little before it is needed: lookups in a large table, or in
// a large array in an order of their own, are a cache miss each, and misses asked for a few
// lookups ahead overlap.
#ifndef RIGMINT_PROGRAM_RIG_PREFETCH_H
#define RIGMINT_PROGRAM_RIG_PREFETCH_H

namespace rigmint::rig {

inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

}  // namespace rigmint::rig

#endif  // RIGMINT_PROGRAM_RIG_PREFETCH_H
