/*
 * Checks sizes against what a file can hold and against the memory budget, and words the refusals
 * with readable byte counts.
 */
#include "tools/ctconv/image/budget.h"

#include <cstdio>

std::string DescribeBytes(uint64_t cb) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (cb < 1024) return std::to_string(cb) + (cb == 1 ? " byte" : " bytes");
  double dValue = static_cast<double>(cb) / 1024;
  int nUnit = 0;
  // Stops at EiB, the last unit in the table. 3000000 bytes become 2929.7 KiB, then 2.86 MiB,
  // printed as "2.9 MiB".
  while (dValue >= 1024 && nUnit < 5) {
    dValue /= 1024;
    ++nUnit;
  }
  char szText[32];
  // Whole units as such; else one decimal, which never rounds below the size.
  if (dValue == static_cast<double>(static_cast<uint64_t>(dValue)) || dValue >= 100) {
    std::snprintf(szText, sizeof szText, "%.0f %s", dValue, kUnits[nUnit]);
  } else {
    std::snprintf(szText, sizeof szText, "%.1f %s", dValue, kUnits[nUnit]);
  }
  return szText;
}

CTCONVSTATUS CheckClaimHeld(const std::string& claim, uint64_t cbDecoded, uint64_t cbFile, uint32_t nExpansion) {
  // EXPANSION_UNBOUNDED is 0, so without its own test the product would be 0 and refuse any
  // samples at all. With deflate, 74 bytes can give at most 74 * 1032 = 76368.
  if (nExpansion == EXPANSION_UNBOUNDED || cbDecoded <= MultiplyOrMax(cbFile, nExpansion)) return {};
  return MakeStatus(CTCONV_TOOLARGE, claim + ": " + DescribeBytes(cbDecoded) + " of samples, more than the file's " +
                                         DescribeBytes(cbFile) + " can hold");
}

CTCONVSTATUS CheckWorkingMemory(const std::string& claim, uint64_t cbNeeded, uint64_t cbBudget) {
  if (cbNeeded <= cbBudget) return {};
  return MakeStatus(CTCONV_TOOLARGE, claim + ": decoding needs " + DescribeBytes(cbNeeded) +
                                         " of working memory, more than --max-memory's " + DescribeBytes(cbBudget));
}
