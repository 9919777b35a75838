/*
 * Wraps the C heap, raising zero sizes to one byte so null means failure.
 */
#include <cstdlib>

#include "block/memory.h"

void* AllocZeroed(size_t cb) { return std::calloc(1, cb == 0 ? 1 : cb); }

void* ResizeBlock(void* pBlock, size_t cb) { return std::realloc(pBlock, cb == 0 ? 1 : cb); }

void ReleaseBlock(void* pBlock) { std::free(pBlock); }
