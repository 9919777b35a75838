// The working memory one conversion may take (--max-memory), and the checks
// every reader makes of what a file claims before it allocates for it: that
// the file could hold it at all, and that decoding it fits the budget.
#pragma once

#include <cstdint>
#include <string>

#include "tools/ctconv/command/errors.h"

constexpr uint64_t kDefaultMemoryBudget = uint64_t{1} << 30;

// Decoded bytes a byte of each kind of compressed data can give at most
// (deflate's longest match in its shortest code; LZW's longest string in a
// 9-bit code), or 0 where no useful bound is known.
enum : uint32_t {
  EXPANSION_NONE = 1,
  EXPANSION_PACKBITS = 64,
  EXPANSION_DEFLATE = 1032,
  EXPANSION_LZW = 3641,
  EXPANSION_UNBOUNDED = 0,
};

// "74 bytes", "16 KiB", "2.5 GiB".
std::string DescribeBytes(uint64_t cb);

// CTCONV_TOOLARGE when cbDecoded bytes cannot come from a file of cbFile
// bytes at nExpansion decoded bytes a byte: "IHDR width 3000000 and height
// 1: 2.9 MiB of samples, more than the file's 74 bytes can hold".
CTCONVSTATUS CheckClaimHeld(const std::string& claim, uint64_t cbDecoded, uint64_t cbFile, uint32_t nExpansion);

// CTCONV_TOOLARGE when cbNeeded is more than cbBudget: "CLAIM: decoding needs
// 2 GiB of working memory, more than --max-memory's 1 GiB".
CTCONVSTATUS CheckWorkingMemory(const std::string& claim, uint64_t cbNeeded, uint64_t cbBudget);

// a * b, or UINT64_MAX where it would overflow: a size that large fails every check.
inline uint64_t MultiplyOrMax(uint64_t a, uint64_t b) {
  uint64_t n = 0;
  return __builtin_mul_overflow(a, b, &n) ? UINT64_MAX : n;
}
inline uint64_t AddOrMax(uint64_t a, uint64_t b) {
  uint64_t n = 0;
  return __builtin_add_overflow(a, b, &n) ? UINT64_MAX : n;
}
