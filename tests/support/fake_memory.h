// The tests' twin of the filter's memory seam: calloc/realloc/free that can
// fail the Nth allocation from now and counts the blocks still held.
#pragma once

// The nth allocation (1 = the next one) fails; 0 fails none.
void FailAllocationAt(int nAllocation);
// Allocations made since the last FailAllocationAt or ResetAllocationCounts.
int AllocationsMade();
// Blocks taken through the seam and not yet released.
int BlocksHeld();
void ResetAllocationCounts();
