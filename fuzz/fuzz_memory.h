// The fuzzers' twin of the filter's memory seam: calloc/realloc/free that can
// fail the Nth allocation, fails every one above 16 MiB, and keeps a table of
// the blocks still held, so a harness can check that a pointer handed to the
// host lies inside one.
#pragma once

#include <cstddef>

// The nth allocation from now (1 = the next one) fails; 0 fails none.
void FuzzFailAllocationAt(int nAllocation);
// True once the allocation chosen to fail, or one above 16 MiB, has failed.
bool FuzzAllocationFailed();
// Blocks taken through the seam and not yet released.
int FuzzBlocksHeld();
// True when [p, p + cb) lies wholly inside one block still held.
bool FuzzInsideHeldBlock(const void* p, size_t cb);
// True when p points into (or at the end of) some block still held.
bool FuzzPointsIntoHeldBlock(const void* p);
