// Writes the sample CT files of samples/ byte by byte: a colour chart with all
// four separations, the same chart stored transposed, and a grey wedge.
//   ctsamplegen DIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ct/ctformat.h"

namespace {

struct INK {
  uint8_t c, m, y, k;  // 0 no ink
};

constexpr int kChartWidth = 45;
constexpr int kChartHeight = 30;
constexpr int kWedgeWidth = 51;
constexpr int kWedgeHeight = 16;

// Top third: nine solid patches five pixels wide (C, M, Y, K, CM, MY, CY,
// CMY, paper); below, four ramps of five rows each (C, M, Y, K), no ink at
// the left to full ink at the right.
INK ChartInk(int x, int y) {
  if (y < 10) {
    static const INK kPatches[9] = {{255, 0, 0, 0},   {0, 255, 0, 0},   {0, 0, 255, 0},
                                    {0, 0, 0, 255},   {255, 255, 0, 0}, {0, 255, 255, 0},
                                    {255, 0, 255, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}};
    return kPatches[x / 5];
  }
  const uint8_t byRamp = static_cast<uint8_t>((x * 255 + (kChartWidth - 1) / 2) / (kChartWidth - 1));
  switch ((y - 10) / 5) {
    case 0: return {byRamp, 0, 0, 0};
    case 1: return {0, byRamp, 0, 0};
    case 2: return {0, 0, byRamp, 0};
    default: return {0, 0, 0, byRamp};
  }
}

// Grey levels: the top half rises by 5 from the left, the bottom half falls.
uint8_t WedgeGrey(int x, int y) {
  return static_cast<uint8_t>(y < kWedgeHeight / 2 ? x * 5 : 255 - x * 5);
}

// The 14 characters of a CT real field: the fraction and exponent of the value.
void FormatReal(double dValue, char* pField) {
  char szText[32];
  std::snprintf(szText, sizeof szText, "%+.7E", dValue);  // +2.5400000E+02
  int nExponent = std::atoi(szText + 11) + 1;
  char szField[32];
  std::snprintf(szField, sizeof szField, "%c.%c%.7s%c%c%02d", szText[0], szText[1], szText + 3,
                'E', nExponent < 0 ? '-' : '+', nExponent < 0 ? -nExponent : nExponent);
  std::memcpy(pField, szField, CT_REAL_SIZE);
}

void FormatInteger(int nValue, char* pField) {
  char szText[16];
  std::snprintf(szText, sizeof szText, "+%011d", nValue);
  std::memcpy(pField, szText, CT_INTEGER_SIZE);
}

struct SAMPLESPEC {
  const char* pszFile;
  const char* pszName;
  int nWidth, nHeight;  // the image as shown
  uint8_t nSeparations, bySeparationMask, byScanDirection;
  // Stored byte of image pixel (x, y) in separation index s.
  uint8_t (*pfnSample)(int x, int y, int s);
};

bool WriteSample(const std::string& directory, const SAMPLESPEC& spec) {
  const bool bTransposed = (spec.byScanDirection & CTSCAN_TRANSPOSED) != 0;
  const int nLines = bTransposed ? spec.nWidth : spec.nHeight;
  const int nPixelsPerLine = bTransposed ? spec.nHeight : spec.nWidth;
  const int nPadded = nPixelsPerLine + (nPixelsPerLine & 1);
  std::vector<uint8_t> file(CT_HEADER_SIZE + static_cast<size_t>(nLines) * nPadded * spec.nSeparations, 0);
  char* pHeader = reinterpret_cast<char*>(file.data());
  std::memcpy(pHeader, spec.pszName, std::strlen(spec.pszName));  // short names, zero after them
  pHeader[CT_OFFSET_MARK] = 'C';
  pHeader[CT_OFFSET_MARK + 1] = 'T';
  file[CT_OFFSET_UNITS] = CTUNITS_MM;
  file[CT_OFFSET_SEPARATIONS] = spec.nSeparations;
  file[CT_OFFSET_MASK] = spec.bySeparationMask;
  // Millimetres at 72 pixels per inch; the height goes with the stored lines,
  // the width with the pixels of a line.
  FormatReal(nLines * 25.4 / 72.0, pHeader + CT_OFFSET_HEIGHT);
  FormatReal(nPixelsPerLine * 25.4 / 72.0, pHeader + CT_OFFSET_WIDTH);
  FormatInteger(nLines, pHeader + CT_OFFSET_LINES);
  FormatInteger(nPixelsPerLine, pHeader + CT_OFFSET_PIXELS);
  file[CT_OFFSET_SCAN] = spec.byScanDirection;
  for (int y = 0; y < spec.nHeight; ++y) {
    for (int x = 0; x < spec.nWidth; ++x) {
      // Without transposition stored line y holds row y from the left; with
      // it stored line x holds column x from the bottom.
      const int nLine = bTransposed ? x : y;
      const int nPosition = bTransposed ? spec.nHeight - 1 - y : x;
      for (int s = 0; s < spec.nSeparations; ++s) {
        file[CT_HEADER_SIZE + (static_cast<size_t>(nLine) * spec.nSeparations + s) * nPadded +
             nPosition] = spec.pfnSample(x, y, s);
      }
    }
  }
  const std::string path = directory + "/" + spec.pszFile;
  FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool bWritten = std::fwrite(file.data(), 1, file.size(), pFile) == file.size();
  if (std::fclose(pFile) != 0 || !bWritten) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

uint8_t ChartSample(int x, int y, int s) {
  const INK ink = ChartInk(x, y);
  const uint8_t byInk[4] = {ink.c, ink.m, ink.y, ink.k};
  return static_cast<uint8_t>(255 - byInk[s]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ctsamplegen DIR\n");
    return 2;
  }
  const SAMPLESPEC specs[] = {
      {"chart.ct", "chart", kChartWidth, kChartHeight, 4, 15, 0, ChartSample},
      {"chart-transposed.ct", "chart-transposed", kChartWidth, kChartHeight, 4, 15,
       CTSCAN_TRANSPOSED, ChartSample},
      {"wedge.ct", "wedge", kWedgeWidth, kWedgeHeight, 1, CTSEP_K, 0,
       [](int x, int y, int) { return WedgeGrey(x, y); }},
  };
  for (const SAMPLESPEC& spec : specs) {
    if (!WriteSample(argv[1], spec)) return 1;
  }
  return 0;
}
