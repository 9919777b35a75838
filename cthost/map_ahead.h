// Pages of the caller's buffer made resident and writable ahead of the rows
// an import thread is about to write, without touching their bytes, so the
// page faults of a new buffer are taken on the caller's thread, which
// otherwise waits. Only a hint: nothing happens where the system cannot.
#pragma once

#include <cstddef>

void MapForWriting(void* pStart, size_t cbBytes);
