#include "import/converters.h"

#include <array>
#include <cstring>
#include <utility>

#include "block/byte_loops.h"
#include "import/inks.h"

// Each colour converter is instantiated per separation mask, so which
// separations exist is settled before the pixel loop and the loop body is
// branch-free for the compiler to vectorise.

// Index within the stored line of the separation of bit nBit, counted among
// the bits of kMask below it.
static constexpr int32_t SeparationIndex(unsigned kMask, unsigned nBit) {
  int32_t nIndex = 0;
  for (unsigned nLower = 0; nLower < nBit; ++nLower) {
    nIndex += static_cast<int32_t>((kMask >> nLower) & 1);
  }
  return nIndex;
}

// Separation bit kBit of the line. When the mask lacks it, where it would
// start: never read then, and at most the line's end.
template <unsigned kMask, unsigned kBit>
static const uint8_t* SeparationOf(const uint8_t* pLine, int32_t n) {
  return pLine + static_cast<int64_t>(SeparationIndex(kMask, kBit)) * n;
}

template <unsigned kMask, unsigned kBit>
constexpr bool kHas = (kMask & (1u << kBit)) != 0;

void CopyLine(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO*) {
  if (n <= 0) return;
  std::memcpy(pDst, pLine, static_cast<size_t>(n));
}

static CT_LOOP_BODY void ReverseBytes(uint8_t* __restrict pDst, const uint8_t* __restrict pLine,
                                      int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    pDst[i] = pLine[n - 1 - i];
  }
}

void CopyLineMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO*) {
  RunLoop<ReverseBytes>(pDst, pLine, n);
}

template <unsigned kMask, bool kMirrored>
static CT_LOOP_BODY void UnpackBgrMask(uint8_t* __restrict pDst, const uint8_t* __restrict pLine,
                                       int32_t n) {
  const uint8_t* __restrict pCyan = SeparationOf<kMask, 0>(pLine, n);
  const uint8_t* __restrict pMagenta = SeparationOf<kMask, 1>(pLine, n);
  const uint8_t* __restrict pYellow = SeparationOf<kMask, 2>(pLine, n);
  const uint8_t* __restrict pBlack = SeparationOf<kMask, 3>(pLine, n);
  for (int32_t i = 0; i < n; ++i) {
    int32_t j = kMirrored ? n - 1 - i : i;  // source pixel
    uint8_t byCyan = kHas<kMask, 0> ? pCyan[j] : 255;
    uint8_t byMagenta = kHas<kMask, 1> ? pMagenta[j] : 255;
    uint8_t byYellow = kHas<kMask, 2> ? pYellow[j] : 255;
    uint8_t byBlack = kHas<kMask, 3> ? pBlack[j] : 255;
    uint8_t* pPixel = pDst + 3 * static_cast<int64_t>(i);
    pPixel[0] = DarkenChannel(byYellow, byBlack);
    pPixel[1] = DarkenChannel(byMagenta, byBlack);
    pPixel[2] = DarkenChannel(byCyan, byBlack);
  }
}

template <unsigned kMask, bool kMirrored>
static CT_LOOP_BODY void UnpackCmykMask(uint8_t* __restrict pDst, const uint8_t* __restrict pLine,
                                        int32_t n) {
  const uint8_t* __restrict pCyan = SeparationOf<kMask, 0>(pLine, n);
  const uint8_t* __restrict pMagenta = SeparationOf<kMask, 1>(pLine, n);
  const uint8_t* __restrict pYellow = SeparationOf<kMask, 2>(pLine, n);
  const uint8_t* __restrict pBlack = SeparationOf<kMask, 3>(pLine, n);
  if constexpr (kMask == 0) return;
  for (int32_t i = 0; i < n; ++i) {
    int32_t j = kMirrored ? n - 1 - i : i;  // source pixel
    // An absent separation's byte is rewritten with what it held, which
    // keeps every pixel one full 4-byte store.
    uint8_t* pPixel = pDst + 4 * static_cast<int64_t>(i);
    pPixel[0] = kHas<kMask, 0> ? static_cast<uint8_t>(255 - pCyan[j]) : pPixel[0];
    pPixel[1] = kHas<kMask, 1> ? static_cast<uint8_t>(255 - pMagenta[j]) : pPixel[1];
    pPixel[2] = kHas<kMask, 2> ? static_cast<uint8_t>(255 - pYellow[j]) : pPixel[2];
    pPixel[3] = kHas<kMask, 3> ? static_cast<uint8_t>(255 - pBlack[j]) : pPixel[3];
  }
}

typedef std::array<BYTELOOP, 16> MASKTABLE;

// Each table holds one build of the sixteen loops, indexed by the mask.
template <bool kShuffles, BYTELOOP... kLoops>
static constexpr MASKTABLE MakeTable() {
  if constexpr (kShuffles) {
    return {&RunWithShuffles<kLoops>...};
  } else {
    return {&RunBaseline<kLoops>...};
  }
}

template <bool kShuffles, bool kMirrored, size_t... kMasks>
static constexpr MASKTABLE MakeBgrTable(std::index_sequence<kMasks...>) {
  return MakeTable<kShuffles, &UnpackBgrMask<kMasks, kMirrored>...>();
}

template <bool kShuffles, bool kMirrored, size_t... kMasks>
static constexpr MASKTABLE MakeCmykTable(std::index_sequence<kMasks...>) {
  return MakeTable<kShuffles, &UnpackCmykMask<kMasks, kMirrored>...>();
}

// [build with shuffles][mirrored], then bySeparationMask, which the open
// keeps to bits 0 to 3.
static constexpr auto kMasks = std::make_index_sequence<16>();
static constexpr MASKTABLE kBgr[2][2] = {
    {MakeBgrTable<false, false>(kMasks), MakeBgrTable<false, true>(kMasks)},
    {MakeBgrTable<true, false>(kMasks), MakeBgrTable<true, true>(kMasks)}};
static constexpr MASKTABLE kCmyk[2][2] = {
    {MakeCmykTable<false, false>(kMasks), MakeCmykTable<false, true>(kMasks)},
    {MakeCmykTable<true, false>(kMasks), MakeCmykTable<true, true>(kMasks)}};

static void RunMaskLoop(const MASKTABLE (&tables)[2][2], bool bMirrored, uint8_t* pDst,
                        const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  if (n <= 0) return;
  tables[HasByteShuffles()][bMirrored][pInfo->bySeparationMask & 15](pDst, pLine, n);
}

void UnpackBgr(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  RunMaskLoop(kBgr, false, pDst, pLine, n, pInfo);
}

void UnpackBgrMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  RunMaskLoop(kBgr, true, pDst, pLine, n, pInfo);
}

void UnpackCmyk(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  RunMaskLoop(kCmyk, false, pDst, pLine, n, pInfo);
}

void UnpackCmykMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  RunMaskLoop(kCmyk, true, pDst, pLine, n, pInfo);
}

LINECONVERTER GetLineConverter(int32_t nDepth, uint8_t byScanDirection) {
  bool bReversed = (byScanDirection & CTSCAN_PIXELS_REVERSED) != 0;
  switch (nDepth) {
    case 8:
      return bReversed ? CopyLineMirrored : CopyLine;
    case 24:
      return bReversed ? UnpackBgrMirrored : UnpackBgr;
    case 32:
      return bReversed ? UnpackCmykMirrored : UnpackCmyk;
    default:
      return nullptr;
  }
}
