/*
 * Replaces the global operator new and delete with malloc and free and, once armed, makes one
 * chosen allocation throw. failAllocationAfter sets the countdown that operator new runs down,
 * stopFailingAllocations ends it and tells whether it fired, and allocations made while an
 * Uncounted object lives leave it alone.
 */
#include "failing_allocator/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
long gAllocationsLeft = -1;  // -1: no failure armed
bool gFailureThrown = false;
int gUncounted = 0;  // > 0 while allocations are not counted
}  // namespace

namespace failing {

void failAllocationAfter(long count) {
  gFailureThrown = false;
  gAllocationsLeft = count;
}

bool stopFailingAllocations() {
  gAllocationsLeft = -1;
  return gFailureThrown;
}

Uncounted::Uncounted() {
  ++gUncounted;
}
Uncounted::~Uncounted() {
  --gUncounted;
}

}  // namespace failing

void* operator new(std::size_t size) {
  // With a count of 2, two allocations pass and the third throws; the countdown then stands at -1,
  // so later ones succeed.
  if (gUncounted == 0 && gAllocationsLeft >= 0 && gAllocationsLeft-- == 0) {
    gFailureThrown = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like a failure.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
