// Byte loops built for the processor they run on: the dispatch the line
// converters and the packers share.
#pragma once

#include <cstdint>

// Each converter and packer loop is built twice on x86: for baseline x86-64,
// and with SSSE3, whose byte shuffles the vectoriser needs for 3-byte pixels
// and mirrored lines. The loop is always inlined into a wrapper of each kind,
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
