#include "import/converters.h"

#include <array>
#include <cstring>
#include <utility>

// Each colour converter is instantiated per separation mask, so which
// separations exist is settled before the pixel loop and the loop body is
// branch-free for the compiler to vectorise.

// Index within the stored line of the separation of bit nBit, counted among
// the bits of kMask below it.
static constexpr int32_t SeparationIndex(unsigned kMask, unsigned nBit) {
  int32_t nIndex = 0;
  for (unsigned nLower = 0; nLower < nBit; ++nLower) {
    nIndex += (kMask >> nLower) & 1;
  }
  return nIndex;
}

// Separation bit kBit of the line, or the line itself when the mask lacks it
// (never read then).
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

void CopyLineReversed(uint8_t* pDst, const uint8_t* __restrict pLine, int32_t n, const CTINFO*) {
  uint8_t* __restrict pOut = pDst;
  for (int32_t i = 0; i < n; ++i) {
    pOut[i] = pLine[n - 1 - i];
  }
}

// One colour channel: the colour's stored byte darkened by black, that is
// 255 - min(colour ink + black ink, 255). An absent colour counts as 255
// (no ink), a file without black as black 255.
static inline uint8_t DarkenChannel(uint8_t bySample, uint8_t byBlack) {
  uint8_t byBlackInk = static_cast<uint8_t>(255 - byBlack);
  return bySample > byBlackInk ? static_cast<uint8_t>(bySample - byBlackInk) : 0;
}

template <unsigned kMask, bool kMirrored>
static void UnpackBgrMask(uint8_t* __restrict pDst, const uint8_t* __restrict pLine, int32_t n) {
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
    pDst[3 * i + 0] = DarkenChannel(byYellow, byBlack);
    pDst[3 * i + 1] = DarkenChannel(byMagenta, byBlack);
    pDst[3 * i + 2] = DarkenChannel(byCyan, byBlack);
  }
}

template <unsigned kMask, bool kMirrored>
static void UnpackCmykMask(uint8_t* __restrict pDst, const uint8_t* __restrict pLine, int32_t n) {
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

typedef void (*MASKCONVERTER)(uint8_t* pDst, const uint8_t* pLine, int32_t n);

template <bool kMirrored, size_t... kMasks>
static constexpr std::array<MASKCONVERTER, 16> MakeBgrTable(std::index_sequence<kMasks...>) {
  return {&UnpackBgrMask<kMasks, kMirrored>...};
}

template <bool kMirrored, size_t... kMasks>
static constexpr std::array<MASKCONVERTER, 16> MakeCmykTable(std::index_sequence<kMasks...>) {
  return {&UnpackCmykMask<kMasks, kMirrored>...};
}

// Indexed by bySeparationMask, which the open keeps to bits 0 to 3.
static constexpr auto kBgr = MakeBgrTable<false>(std::make_index_sequence<16>());
static constexpr auto kBgrMirrored = MakeBgrTable<true>(std::make_index_sequence<16>());
static constexpr auto kCmyk = MakeCmykTable<false>(std::make_index_sequence<16>());
static constexpr auto kCmykMirrored = MakeCmykTable<true>(std::make_index_sequence<16>());

void UnpackBgr(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  if (n <= 0) return;
  kBgr[pInfo->bySeparationMask & 15](pDst, pLine, n);
}

void UnpackBgrMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  if (n <= 0) return;
  kBgrMirrored[pInfo->bySeparationMask & 15](pDst, pLine, n);
}

void UnpackCmyk(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  if (n <= 0) return;
  kCmyk[pInfo->bySeparationMask & 15](pDst, pLine, n);
}

void UnpackCmykMirrored(uint8_t* pDst, const uint8_t* pLine, int32_t n, const CTINFO* pInfo) {
  if (n <= 0) return;
  kCmykMirrored[pInfo->bySeparationMask & 15](pDst, pLine, n);
}

LINECONVERTER GetLineConverter(int32_t nDepth, uint8_t byScanDirection) {
  bool bReversed = (byScanDirection & CTSCAN_PIXELS_REVERSED) != 0;
  switch (nDepth) {
    case 8:
      return bReversed ? CopyLineReversed : CopyLine;
    case 24:
      return bReversed ? UnpackBgrMirrored : UnpackBgr;
    case 32:
      return bReversed ? UnpackCmykMirrored : UnpackCmyk;
    default:
      return nullptr;
  }
}
