// The line buffers of one import call: taken zero-filled through the memory
// seam, released together when the call ends, on every path.
#pragma once

#include <cstdint>

#include "block/memory.h"

class LINEBUFFERS {
 public:
  LINEBUFFERS() = default;
  LINEBUFFERS(const LINEBUFFERS&) = delete;
  LINEBUFFERS& operator=(const LINEBUFFERS&) = delete;
  ~LINEBUFFERS() {
    for (int i = 0; i < nHeld; ++i) ReleaseBlock(apBlocks[i]);
  }

  // A zero-filled buffer of cb bytes, or null when the allocation failed.
  uint8_t* Take(int32_t cb) {
    if (nHeld == kMaxBlocks || cb < 0) return nullptr;
    void* pBlock = AllocZeroed(static_cast<size_t>(cb));
    if (pBlock == nullptr) return nullptr;
    apBlocks[nHeld++] = pBlock;
    return static_cast<uint8_t*>(pBlock);
  }

 private:
  static constexpr int kMaxBlocks = 4;
  void* apBlocks[kMaxBlocks] = {};
  int nHeld = 0;
};
