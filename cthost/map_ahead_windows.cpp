#include "cthost/map_ahead.h"

// Windows has no writable prefault of committed pages: the import takes them.
void MapForWriting(void* pStart, size_t cbBytes) {
  (void)pStart;
  (void)cbBytes;
}
