// filter_tests against the shipped shared library: its memory is the C heap
// inside the library, out of the tests' sight, so nothing is counted or
// failed here. The static build of filter_tests checks those.
#include "tests/support/fake_memory.h"

void FailAllocationAt(int) {}
int AllocationsMade() { return 0; }
int BlocksHeld() { return 0; }
void ResetAllocationCounts() {}
