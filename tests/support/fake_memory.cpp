/*
 * Carries out the filter's allocation calls on the C heap, while file-wide counters decide which
 * requests are refused and track the blocks held. Tests set the limits before running the filter
 * and reset them between runs.
 */
#include "tests/support/fake_memory.h"

#include <cstdlib>

#include "block/memory.h"

static int g_nFailAt = 0;
static int g_nMade = 0;
static int g_nHeld = 0;
static size_t g_cbMax = 0;

void FailAllocationAt(int nAllocation) {
  g_nFailAt = nAllocation;
  g_nMade = 0;
}

void LimitAllocationSize(size_t cbMax) { g_cbMax = cbMax; }

int AllocationsMade() { return g_nMade; }

int BlocksHeld() { return g_nHeld; }

void ResetAllocationCounts() {
  g_nFailAt = 0;
  g_nMade = 0;
  g_nHeld = 0;
  g_cbMax = 0;
}

static bool ShouldFail(size_t cb) {
  ++g_nMade;
  // g_nMade already includes this request, so a g_nFailAt of 1 refuses the next one; refused
  // requests count too.
  return (g_nFailAt != 0 && g_nMade == g_nFailAt) || (g_cbMax != 0 && cb > g_cbMax);
}

void* AllocZeroed(size_t cb) {
  if (ShouldFail(cb)) return nullptr;
  void* p = std::calloc(1, cb == 0 ? 1 : cb);
  if (p != nullptr) ++g_nHeld;
  return p;
}

void* ResizeBlock(void* pBlock, size_t cb) {
  if (ShouldFail(cb)) return nullptr;
  // A size of 0 becomes 1, since realloc to 0 may free the block and return null.
  return std::realloc(pBlock, cb == 0 ? 1 : cb);
}

void ReleaseBlock(void* pBlock) {
  if (pBlock != nullptr) --g_nHeld;
  std::free(pBlock);
}
