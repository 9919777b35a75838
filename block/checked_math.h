// Checked arithmetic for every size and offset that depends on the file or the
// host: the exact result in 64 bits, then a range check.
#pragma once

#include <cstdint>
#include <limits>

inline bool FitsInt32(int64_t nValue) {
  return nValue >= std::numeric_limits<int32_t>::min() &&
         nValue <= std::numeric_limits<int32_t>::max();
}

// a * b into *pnResult when the product fits in a signed 32-bit value.
inline bool MulInt32(int64_t a, int64_t b, int32_t* pnResult) {
  int64_t nProduct = 0;
  if (__builtin_mul_overflow(a, b, &nProduct) || !FitsInt32(nProduct)) {
    return false;
  }
  *pnResult = static_cast<int32_t>(nProduct);
  return true;
}

// a + b into *pnResult when the sum fits in a signed 32-bit value.
inline bool AddInt32(int64_t a, int64_t b, int32_t* pnResult) {
  int64_t nSum = 0;
  if (__builtin_add_overflow(a, b, &nSum) || !FitsInt32(nSum)) {
    return false;
  }
  *pnResult = static_cast<int32_t>(nSum);
  return true;
}
