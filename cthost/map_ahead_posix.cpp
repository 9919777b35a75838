#include "cthost/map_ahead.h"

#include <sys/mman.h>

#include <cstdint>

void MapForWriting(void* pStart, size_t cbBytes) {
#if defined(MADV_POPULATE_WRITE)
  // Whole pages within the range only (a multiple of them when pages are larger).
  constexpr uintptr_t kPageBytes = 4096;
  const uintptr_t nStart = reinterpret_cast<uintptr_t>(pStart);
  const uintptr_t nBegin = (nStart + kPageBytes - 1) & ~(kPageBytes - 1);
  const uintptr_t nEnd = (nStart + cbBytes) & ~(kPageBytes - 1);
  // A kernel without it refuses, which changes nothing.
  if (nEnd > nBegin) madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_POPULATE_WRITE);
#else
  (void)pStart;
  (void)cbBytes;
#endif
}
