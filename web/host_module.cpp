// The page's entry points into the host library, for the worker's script:
// a CT file read in pieces from the script's reader, imported as RGBA bands
// the script draws, described as JSON; an image the browser decoded exported
// to the script's writer. The rest of the module is the host library itself.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cthost/cthost.h"

// The worker's own functions (web/worker.js), set on the module object.
EM_JS(double, ReadFromFile, (double nOffset, uint8_t* pBuffer, double cbWanted), {
  return Module.ctRead(nOffset, pBuffer, cbWanted);
});
EM_JS(double, FileSize, (), { return Module.ctFileSize(); });
EM_JS(void, ShowBand, (int32_t nTop, int32_t nRows, const uint8_t* pPixels, int32_t nWidth), {
  Module.ctBand(nTop, nRows, pPixels, nWidth);
});
EM_JS(void, ShowProgress, (int32_t nPercent), { Module.ctProgress(nPercent); });
EM_JS(int32_t, TakeBytes, (const void* pBytes, double cbBytes), {
  return Module.ctWrite(pBytes, cbBytes);
});

namespace {

// The one file the worker has open: where the next read starts.
struct FILESTREAM {
  int64_t nPosition;
};

int64_t ReadStream(void* pUser, void* pBuffer, int64_t cbWanted) {
  FILESTREAM* pStream = static_cast<FILESTREAM*>(pUser);
  const double cb = ReadFromFile(static_cast<double>(pStream->nPosition), static_cast<uint8_t*>(pBuffer),
                                 static_cast<double>(cbWanted));
  if (cb < 0 || cb > static_cast<double>(cbWanted)) return -1;
  pStream->nPosition += static_cast<int64_t>(cb);
  return static_cast<int64_t>(cb);
}

int SeekStream(void* pUser, int64_t nOffset) {
  static_cast<FILESTREAM*>(pUser)->nPosition = nOffset;
  return 1;
}

int64_t StreamSize(void*) { return static_cast<int64_t>(FileSize()); }

FILESTREAM g_stream;

// Rows as they come (top or bottom first), gathered into bands of adjacent
// rows in RGBA, each handed over once full or when the next row is not adjacent.
struct BANDS {
  int32_t nWidth;
  int32_t nCapacity;  // rows
  int32_t nFirst;     // lowest row held
  int32_t nRows;      // 0: empty
  std::vector<uint8_t> pixels;
};

void FlushBand(BANDS* pBands) {
  if (pBands->nRows == 0) return;
  ShowBand(pBands->nFirst, pBands->nRows, pBands->pixels.data(), pBands->nWidth);
  pBands->nRows = 0;
}

int TakeRow(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t nWidth) {
  BANDS* pBands = static_cast<BANDS*>(pUser);
  if (nWidth != pBands->nWidth) return 0;
  const bool bAbove = pBands->nRows != 0 && nRow == pBands->nFirst - 1;
  const bool bBelow = pBands->nRows != 0 && nRow == pBands->nFirst + pBands->nRows;
  if (pBands->nRows == pBands->nCapacity || (pBands->nRows != 0 && !bAbove && !bBelow)) FlushBand(pBands);
  const size_t cbRow = static_cast<size_t>(nWidth) * 4;
  if (pBands->nRows == 0) {
    pBands->nFirst = nRow;
  } else if (bAbove) {
    // Rows coming bottom first: the band grows upwards.
    std::memmove(pBands->pixels.data() + cbRow, pBands->pixels.data(), cbRow * pBands->nRows);
    pBands->nFirst = nRow;
  }
  uint8_t* pOut = pBands->pixels.data() + cbRow * static_cast<size_t>(nRow - pBands->nFirst);
  for (int32_t x = 0; x < nWidth; ++x) {
    pOut[4 * x] = pPixels[3 * x];
    pOut[4 * x + 1] = pPixels[3 * x + 1];
    pOut[4 * x + 2] = pPixels[3 * x + 2];
    pOut[4 * x + 3] = 255;
  }
  ++pBands->nRows;
  return 1;
}

int OnProgress(void*, int nPercent) {
  ShowProgress(nPercent);
  return 1;
}

// An image's rows in the export's layout, packed, held in the module.
struct EXPORTROWS {
  const uint8_t* pPixels;
  size_t cbRow;
};

int GiveRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t) {
  const EXPORTROWS* pRows = static_cast<const EXPORTROWS*>(pUser);
  std::memcpy(pPixels, pRows->pPixels + pRows->cbRow * static_cast<size_t>(nRow), pRows->cbRow);
  return 1;
}

int WriteBytes(void*, const void* pBytes, int64_t cbBytes) {
  return TakeBytes(pBytes, static_cast<double>(cbBytes));
}

// Pixels per metre (nUnit 1, as PNG states them), per inch (2) or per
// centimetre (3, as TIFF does) in the filter's unit; false for none (0).
bool ResolutionOf(double dValue, int32_t nUnit, int32_t* pnPerKm) {
  if (nUnit == 1) {
    return dValue >= 1 && dValue <= UINT32_MAX &&
           CtHostResolutionFromPerMetre(static_cast<uint32_t>(dValue), pnPerKm) == CTHOST_OK;
  }
  if (nUnit == 2) return CtHostResolutionFromPerInch(dValue, pnPerKm) == CTHOST_OK;
  if (nUnit == 3) return CtHostResolutionFromPerCentimetre(dValue, pnPerKm) == CTHOST_OK;
  return false;
}

// JSON text: UTF-8 kept where it is valid, any other byte read as Latin-1.
void AppendQuoted(std::string* pJson, const char* pszText) {
  pJson->push_back('"');
  const size_t cbText = std::strlen(pszText);
  for (size_t i = 0; i < cbText; ++i) {
    const unsigned char by = static_cast<unsigned char>(pszText[i]);
    const size_t cbSequence = by >= 0xF0 && by <= 0xF4 ? 4 : by >= 0xE0 && by < 0xF0 ? 3 : by >= 0xC2 && by < 0xE0 ? 2 : 1;
    bool bSequence = by >= 0x80 && cbSequence > 1 && i + cbSequence <= cbText;
    for (size_t j = 1; bSequence && j < cbSequence; ++j) {
      bSequence = (static_cast<unsigned char>(pszText[i + j]) & 0xC0) == 0x80;
    }
    if (bSequence) {
      pJson->append(pszText + i, cbSequence);
      i += cbSequence - 1;
    } else if (by == '"' || by == '\\') {
      pJson->push_back('\\');
      pJson->push_back(static_cast<char>(by));
    } else if (by < 0x20 || by >= 0x7F) {
      char szEscape[8];
      std::snprintf(szEscape, sizeof szEscape, "\\u%04x", by);
      pJson->append(szEscape);
    } else {
      pJson->push_back(static_cast<char>(by));
    }
  }
  pJson->push_back('"');
}

void AppendMember(std::string* pJson, const char* pszKey, double dValue) {
  char szValue[64];
  std::snprintf(szValue, sizeof szValue, "\"%s\":%.17g,", pszKey, dValue);
  pJson->append(szValue);
}

std::string g_description;

}  // namespace

extern "C" {

// A handle on the filter at pszFilter in the module's file system, loaded and
// bound now; null when memory is short (the failure otherwise sits in the handle).
EMSCRIPTEN_KEEPALIVE CTHOST* CtWebCreate(const char* pszFilter, const char* pszResources) {
  setenv("ZEFUTL_RESOURCE_DIR", pszResources, 1);
  CTHOST* pHost = CtHostCreate(pszFilter);
  if (pHost != nullptr) CtHostLoadFilter(pHost);
  return pHost;
}

// Opens the worker's file, read in pieces through ctRead; a file cut short
// opens too (bAllowTruncated), its missing bytes read as no ink.
EMSCRIPTEN_KEEPALIVE int CtWebOpen(CTHOST* pHost, int bAllowTruncated) {
  CtHostCloseFile(pHost);
  g_stream.nPosition = 0;
  CTHOST_STREAM stream{&g_stream, ReadStream, SeekStream, StreamSize};
  CtHostAllowTruncated(pHost, bAllowTruncated);
  return CtHostOpenStream(pHost, &stream);
}

// The open file's description as one JSON object, its words in "text"; null on failure.
EMSCRIPTEN_KEEPALIVE const char* CtWebDescribe(CTHOST* pHost) {
  CTHOST_INFO info{};
  if (CtHostGetInfo(pHost, &info) != CTHOST_OK) return nullptr;
  std::string& json = g_description;
  json = "{";
  AppendMember(&json, "width", info.nWidth);
  AppendMember(&json, "height", info.nHeight);
  AppendMember(&json, "depth", info.nDepth);
  AppendMember(&json, "separations", info.nSeparations);
  AppendMember(&json, "separationMask", info.nSeparationMask);
  AppendMember(&json, "scanDirection", info.nScanDirection);
  AppendMember(&json, "lines", info.nLines);
  AppendMember(&json, "pixelsPerLine", info.nPixelsPerLine);
  AppendMember(&json, "xPixelsPerInch", info.dXPixelsPerInch);
  AppendMember(&json, "yPixelsPerInch", info.dYPixelsPerInch);
  AppendMember(&json, "units", info.nUnits);
  AppendMember(&json, "physicalValid", info.bPhysicalValid);
  AppendMember(&json, "physicalWidth", info.dPhysicalWidth);
  AppendMember(&json, "physicalHeight", info.dPhysicalHeight);
  AppendMember(&json, "fileBytes", static_cast<double>(info.cbFile));
  AppendMember(&json, "expectedBytes", static_cast<double>(info.cbExpected));
  json += "\"name\":";
  AppendQuoted(&json, info.szName);
  json += ",\"compression\":";
  AppendQuoted(&json, info.szCompression);
  char szText[CTHOST_DESCRIPTION_SIZE];
  if (CtHostDescribe(pHost, szText, sizeof szText) != CTHOST_OK) return nullptr;
  json += ",\"text\":";
  AppendQuoted(&json, szText);
  json += "}";
  return json.c_str();
}

// The whole image as RGBA bands of at most nBandRows rows, through ctBand,
// with ctProgress along the way.
EMSCRIPTEN_KEEPALIVE int CtWebImport(CTHOST* pHost, int32_t nBandRows) {
  CTHOST_IMPORT request{};
  request.nDepth = 24;
  int32_t nWidth = 0, nHeight = 0, nDepth = 0;
  int nResult = CtHostImportSize(pHost, &request, &nWidth, &nHeight, &nDepth);
  if (nResult != CTHOST_OK) return nResult;
  BANDS bands{nWidth, nBandRows > 0 ? nBandRows : 1, 0, 0, {}};
  try {
    bands.pixels.resize(static_cast<size_t>(nWidth) * 4 * static_cast<size_t>(bands.nCapacity));
  } catch (...) {
    return CTHOST_ERR_NOMEM_HOST;
  }
  CtHostSetProgress(pHost, OnProgress, nullptr);
  nResult = CtHostImport(pHost, &request, TakeRow, &bands);
  CtHostSetProgress(pHost, nullptr, nullptr);
  if (nResult == CTHOST_OK) FlushBand(&bands);
  return nResult;
}

// nHeight rows of nWidth pixels at nDepth (8 grey, 24 RGB, 32 CMYK ink),
// packed at pPixels, as a CT file through ctWrite; pszName for its header,
// dX and dY its resolution in nUnit (see ResolutionOf).
EMSCRIPTEN_KEEPALIVE int CtWebExport(CTHOST* pHost, const uint8_t* pPixels, int32_t nWidth, int32_t nHeight,
                                     int32_t nDepth, const char* pszName, double dX, double dY,
                                     int32_t nUnit) {
  CTHOST_EXPORT request{};
  // The image's resolution when it states one, else the default.
  int32_t nX = 0, nY = 0;
  if (ResolutionOf(dX, nUnit, &nX) && ResolutionOf(dY, nUnit, &nY)) {
    request.nXResolution = nX;
    request.nYResolution = nY;
  }
  request.nWidth = nWidth;
  request.nHeight = nHeight;
  request.nDepth = nDepth;
  request.pszName = pszName;
  EXPORTROWS rows{pPixels, static_cast<size_t>(nWidth) * static_cast<size_t>(nDepth / 8)};
  CtHostSetProgress(pHost, OnProgress, nullptr);
  const int nResult = CtHostExportStream(pHost, &request, GiveRow, &rows, WriteBytes, nullptr);
  CtHostSetProgress(pHost, nullptr, nullptr);
  return nResult;
}

}  // extern "C"
