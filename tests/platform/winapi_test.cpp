// MulDiv as Windows defines it: progress values depend on its rounding.
#include <gtest/gtest.h>

#include <climits>

#include "platform/winapi.h"

namespace {

TEST(MulDiv, RoundsHalfAwayFromZeroThrough64Bits) {
  const struct {
    int nNumber, nNumerator, nDenominator, nResult;
  } cases[] = {
      {2, 100, 3, 67},
      {1, 100, 3, 33},
      {1, 100, 8, 13},  // 12.5
      {-1, 100, 8, -13},
      {1, -100, 8, -13},
      {1, 100, -8, -13},
      {-1, 100, -8, 13},
      {7, 1, 2, 4},
      {-7, 1, 2, -4},
      {0, 100, 7, 0},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // product beyond 32 bits
      {INT_MAX, 100, 200, 1073741824},       // 1073741823.5
      {5, 3, 0, -1},
      {0, 0, 0, -1},  // zero divisor
      {INT_MAX, 2, 1, -1},
      {INT_MIN, 2, 1, -1},  // result beyond 32 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.nNumber, c.nNumerator, c.nDenominator), c.nResult)
        << c.nNumber << " * " << c.nNumerator << " / " << c.nDenominator;
  }
}

}  // namespace
