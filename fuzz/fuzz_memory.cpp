#include "fuzz/fuzz_memory.h"

#include <cstdint>
#include <cstdlib>
#include <map>

#include "block/memory.h"

static int g_nFailAt = 0;
static int g_nMade = 0;
static bool g_bFailed = false;
// Start address to size of every block held.
static std::map<uintptr_t, size_t>& HeldBlocks() {
  static std::map<uintptr_t, size_t> blocks;
  return blocks;
}

void FuzzFailAllocationAt(int nAllocation) {
  g_nFailAt = nAllocation;
  g_nMade = 0;
  g_bFailed = false;
}

bool FuzzAllocationFailed() { return g_bFailed; }

int FuzzBlocksHeld() { return static_cast<int>(HeldBlocks().size()); }

// The held block that contains address a, or end().
static std::map<uintptr_t, size_t>::const_iterator FindBlock(uintptr_t a) {
  const std::map<uintptr_t, size_t>& blocks = HeldBlocks();
  auto it = blocks.upper_bound(a);
  if (it == blocks.begin()) return blocks.end();
  --it;
  return a <= it->first + it->second ? it : blocks.end();
}

bool FuzzInsideHeldBlock(const void* p, size_t cb) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  auto it = FindBlock(a);
  if (it == HeldBlocks().end()) return false;
  return cb <= it->first + it->second - a;
}

bool FuzzPointsIntoHeldBlock(const void* p) {
  return FindBlock(reinterpret_cast<uintptr_t>(p)) != HeldBlocks().end();
}

// The harnesses' host holds no block larger than this: a file whose lines or
// rows would take more fails for want of memory, as it would on a small host.
constexpr size_t kMaxBlockBytes = size_t{16} << 20;

static bool ShouldFail(size_t cb) {
  ++g_nMade;
  if (cb <= kMaxBlockBytes && (g_nFailAt == 0 || g_nMade != g_nFailAt)) return false;
  g_bFailed = true;
  return true;
}

void* AllocZeroed(size_t cb) {
  if (ShouldFail(cb)) return nullptr;
  void* p = std::calloc(1, cb == 0 ? 1 : cb);
  if (p != nullptr) HeldBlocks()[reinterpret_cast<uintptr_t>(p)] = cb;
  return p;
}

void* ResizeBlock(void* pBlock, size_t cb) {
  if (ShouldFail(cb)) return nullptr;
  void* p = std::realloc(pBlock, cb == 0 ? 1 : cb);
  if (p == nullptr) return nullptr;
  if (pBlock != nullptr) HeldBlocks().erase(reinterpret_cast<uintptr_t>(pBlock));
  HeldBlocks()[reinterpret_cast<uintptr_t>(p)] = cb;
  return p;
}

void ReleaseBlock(void* pBlock) {
  if (pBlock == nullptr) return;
  if (HeldBlocks().erase(reinterpret_cast<uintptr_t>(pBlock)) == 0) {
    // Not a block of the seam: a wild or double release.
    std::abort();
  }
  std::free(pBlock);
}
