// Line converters: one stored CT line (its separations, n padded bytes each)
// into n host pixels. Plain functions over caller-owned buffers; with n of 0
// or less they write nothing. Bytes they do not write keep their contents.
#pragma once

#include <cstdint>

#include "ct/ctformat.h"

// Each converter and packer loop is built twice on x86: for baseline x86-64,
// and with SSSE3, whose byte shuffles the vectoriser needs for 3-byte pixels
// and reversed lines. The loop is always inlined into a wrapper of each kind,
// and the caller picks the wrapper by the processor it runs on.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define CT_LOOP_BODY inline __attribute__((always_inline))
#define CT_SHUFFLE_TARGET __attribute__((target("ssse3")))
inline bool HasByteShuffles() {
#if defined(CTFILTER_BASELINE_LOOPS)
  return false;  // a test build of the loops for processors without SSSE3
#else
  __builtin_cpu_init();  // a no-op once the runtime's start-up has done it
  return __builtin_cpu_supports("ssse3");
#endif
}
#else
#define CT_LOOP_BODY inline
#define CT_SHUFFLE_TARGET
inline bool HasByteShuffles() { return false; }
#endif

typedef void (*BYTELOOP)(uint8_t* pDst, const uint8_t* pSrc, int32_t n);

// The two builds of one loop, and the one for this processor.
template <BYTELOOP kLoop>
void RunBaseline(uint8_t* pDst, const uint8_t* pSrc, int32_t n) {
  kLoop(pDst, pSrc, n);
}
template <BYTELOOP kLoop>
CT_SHUFFLE_TARGET void RunWithShuffles(uint8_t* pDst, const uint8_t* pSrc, int32_t n) {
  kLoop(pDst, pSrc, n);
}
template <BYTELOOP kLoop>
inline void RunLoop(uint8_t* pDst, const uint8_t* pSrc, int32_t n) {
  if (HasByteShuffles()) {
    RunWithShuffles<kLoop>(pDst, pSrc, n);
  } else {
    RunBaseline<kLoop>(pDst, pSrc, n);
  }
}

// 8-bit: the first separation's bytes unchanged (a grey file's grey levels).
void CopyLine(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo = nullptr);
void CopyLineReversed(uint8_t* pDst, const uint8_t* pLine, int32_t n,
                      const CTINFO* pInfo = nullptr);

// 24-bit blue, green, red: cyan gives red, magenta green, yellow blue; black
// darkens all three. A colour whose separation is absent gets the black byte,
// or 255 (no ink) in a file without black.
void UnpackBgr(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);
void UnpackBgrMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);

// 32-bit cyan, magenta, yellow, black ink (255 minus the stored byte); bytes
// of absent separations are not written.
void UnpackCmyk(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);
void UnpackCmykMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);

typedef void (*LINECONVERTER)(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo);

// The converter for a host depth (8, 24 or 32) and a scan direction; null for
// any other depth. A reversed converter puts an odd line's pad byte first.
LINECONVERTER GetLineConverter(int32_t nDepth, uint8_t byScanDirection);
