// MulDiv and IsRectEmpty as Windows defines them: progress values and the
// region test of import depend on their rounding and their edges.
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

TEST(IsRectEmpty, NoAreaWhenRightOrBottomIsNotBeyond) {
  const struct {
    RECT rc;
    BOOL bEmpty;
  } cases[] = {
      {{0, 0, 0, 0}, 1},
      {{0, 0, 1, 1}, 0},
      {{3, 2, 3, 5}, 1},  // right = left
      {{0, 4, 9, 4}, 1},  // bottom = top
      {{5, 0, 1, 3}, 1},
      {{-5, -5, -1, -1}, 0},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRectEmpty(&c.rc) != 0, c.bEmpty != 0)
        << c.rc.left << "," << c.rc.top << "," << c.rc.right << "," << c.rc.bottom;
  }
  EXPECT_NE(IsRectEmpty(nullptr), 0);
}

}  // namespace
