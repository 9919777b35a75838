// The headers the open refuses, each with its code and how far the block was
// described when the read gave up: one table for the header read's own tests
// and for the bad inputs run through FilterEntry.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

enum class REFUSEDAT {
  CHECKS,  // the coded bytes or a short header: nothing described
  COUNTS,  // a count beyond 32 bits: the depth described, not the size
  SIZES,   // the sizes: depth, size, resolution and a grey file's palette described
};

struct REFUSEDHEADER {
  const char* pszName;
  std::function<std::vector<uint8_t>()> header;  // at most the 2048 bytes
  int nError;
  int nRule;  // the rule the judgement names; CTRULE_NONE for a header cut short
  REFUSEDAT refusedAt;
};

const std::vector<REFUSEDHEADER>& RefusedHeaders();

// How a test names a row when it fails.
inline void PrintTo(const REFUSEDHEADER& header, std::ostream* pStream) {
  *pStream << header.pszName;
}
