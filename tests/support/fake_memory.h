// The tests' twin of the filter's memory seam: calloc/realloc/free that can
// fail the Nth allocation from now and counts the blocks still held.
#pragma once

#include <cstddef>

// The nth allocation (1 = the next one) fails; 0 fails none.
void FailAllocationAt(int nAllocation);
// Allocations of more than cbMax bytes fail, as on a host short of memory;
// 0 lets every size through (as after ResetAllocationCounts).
void LimitAllocationSize(size_t cbMax);
// Allocations made since the last FailAllocationAt or ResetAllocationCounts.
int AllocationsMade();
// Blocks taken through the seam and not yet released.
int BlocksHeld();
void ResetAllocationCounts();
