// The header fields of a CT file as ctconv reads them for display and for
// checking the file's length: the host's own look at the first 2048 bytes.
#pragma once

#include <cstdint>
#include <string>

// A physical size field as the filter reads it.
struct CTSIZEFIELD {
  std::string text;      // the 14 characters, up to the first zero
  bool bUsable = false;  // a finite number above zero
  double dValue = 0;     // in the header's units, when usable
};

struct CTHEADERVIEW {
  std::string name;  // bytes up to the first zero, at most 80
  uint8_t byUnits = 0;
  uint8_t nSeparations = 0;
  uint8_t bySeparationMask = 0;
  CTSIZEFIELD height;
  CTSIZEFIELD width;
  int64_t nLines = 0;  // -1 when the field is beyond 32 bits
  int64_t nPixelsPerLine = 0;
  uint8_t byScanDirection = 0;
};

// False when fewer than 2048 bytes are given.
bool ReadHeaderView(const uint8_t* pBytes, uint64_t cbBytes, CTHEADERVIEW* pView);

// Bytes the header and the stored lines take; -1 when the fields give no size
// or one beyond 64 bits.
int64_t ExpectedCtFileSize(const CTHEADERVIEW& view);

// "cyan magenta yellow black" for the separations present.
std::string DescribeSeparations(uint8_t bySeparationMask);

// The order of the stored lines and of the pixels within them, in words.
std::string DescribeScanDirection(uint8_t byScanDirection);
