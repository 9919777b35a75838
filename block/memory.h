// The one seam through which the filter takes memory: zero-filled blocks from
// the C heap. The shipped library is calloc/realloc/free; the tests link a
// twin that can fail the Nth allocation and counts what is still held.
#pragma once

#include <cstddef>

void* AllocZeroed(size_t cb);
// Changes the size of a block; null on failure, and the block stays as it was.
void* ResizeBlock(void* pBlock, size_t cb);
void ReleaseBlock(void* pBlock);
