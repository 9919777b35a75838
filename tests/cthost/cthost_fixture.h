// What the host library's tests share: a handle that frees itself, CT files
// built in memory, a reference decoder of their pixels at each depth, and
// imports collected into rows from the top.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cthost/cthost.h"
#include "tests/support/ct_builder.h"

struct HOSTDELETER {
  void operator()(CTHOST* pHost) const { CtHostDestroy(pHost); }
};
using HOSTPTR = std::unique_ptr<CTHOST, HOSTDELETER>;
inline HOSTPTR MakeHost(const char* pszFilter = nullptr) { return HOSTPTR(CtHostCreate(pszFilter)); }

// Packed rows from the top at one depth.
struct ROWS {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int nDepth = 0;
  std::vector<uint8_t> bytes;

  size_t RowBytes() const { return static_cast<size_t>(nWidth) * (nDepth / 8); }
  const uint8_t* Row(int32_t y) const { return bytes.data() + RowBytes() * y; }
  bool operator==(const ROWS&) const = default;
};

// The image a CT file holds at depth 8, 24 or 32, decoded from its bytes by
// the format's geometry, as the filter is expected to deliver it.
ROWS DecodeCtRows(const std::vector<uint8_t>& file, int nDepth);
ROWS CropRows(const ROWS& rows, int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);

// Every row of an import collected; the order they came in is checked
// against bTopFirst when asked. Returns the code of CtHostImport.
struct COLLECTED {
  int nCode = 0;
  ROWS rows;
  std::vector<int32_t> order;  // row numbers as delivered
};
COLLECTED CollectImport(CTHOST* pHost, const CTHOST_IMPORT& request);

// An export collected through the write function.
int ExportToBytes(CTHOST* pHost, const CTHOST_EXPORT& request, const ROWS& rows,
                  std::vector<uint8_t>* pBytes);

// A CT file of nWidth x nHeight in the given layout; the sample pattern by default.
std::vector<uint8_t> MakeCtFile(int nPixelsPerLine, int nLines, uint8_t bySeparationMask,
                                uint8_t byScanDirection = 0);

std::string SamplePath(const char* pszName);
std::string ScratchPath(const std::string& name);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
