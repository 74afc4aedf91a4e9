// The test programs' allocation functions (operator new and delete), so that one allocation
// can be made to fail on purpose: a plug-in module the program loads is bound to them too.
#ifndef RIGMINT_TESTS_FAILING_ALLOCATOR_FAILING_ALLOCATOR_H
#define RIGMINT_TESTS_FAILING_ALLOCATOR_FAILING_ALLOCATOR_H

namespace failing {

// After `count` more allocations succeed, the next one throws std::bad_alloc.
void failAllocationAfter(long count);
// Cancels a pending failure; returns whether the armed failure was thrown.
bool stopFailingAllocations();

// While one lives, allocations are not counted: for the test's own work in the middle of the
// code under test (a fake host's callbacks, say).
class Uncounted {
 public:
  Uncounted();
  ~Uncounted();
  Uncounted(const Uncounted&) = delete;
  Uncounted& operator=(const Uncounted&) = delete;
};

}  // namespace failing

#endif  // RIGMINT_TESTS_FAILING_ALLOCATOR_FAILING_ALLOCATOR_H
