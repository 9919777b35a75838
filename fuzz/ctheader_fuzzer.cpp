// CT header fuzzer: the hosts' own readers of a CT header, bytes in. ctconv's
// header view (what "ctconv info" shows and the length it expects of a file)
// and the host library's diagnosis of a refused open must agree with the
// filter: the counts are the filter's reading of the fields, the expected
// length is the header and the stored lines (or -1 when the fields give
// none), and the diagnosis is empty exactly when the filter's open accepts
// the header.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ct/ctformat.h"
#include "cthost/header_diagnosis.h"
#include "filter/filter_entry.h"
#include "fuzz/fuzz_binding.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_memory.h"
#include "tools/ctconv/ct/ct_header_view.h"

namespace {

struct HEADERHOST {
  FLTCLIPDATA block;
  const uint8_t* pHeader;
};

int HostRead(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  const HEADERHOST* pHost = static_cast<const HEADERHOST*>(pData->pUserData);
  FUZZ_CHECK(cbBuffer == CT_HEADER_SIZE, "the open reads %d bytes", cbBuffer);
  std::memcpy(pBuffer, pHost->pHeader, CT_HEADER_SIZE);
  return CT_HEADER_SIZE;
}

int HostSeek(FLTCLIPDATA*, int32_t, int) {
  FUZZ_CHECK(false, "the open seeks");
  return 0;
}

// The filter's verdict on the 2048 bytes.
bool FilterOpens(const uint8_t* pHeader) {
  HEADERHOST host;
  std::memset(&host.block, 0, sizeof host.block);
  host.pHeader = pHeader;
  host.block.pUserData = &host;
  host.block.pfnRead = HostRead;
  host.block.pfnSeek = HostSeek;
  const int nResult = FilterEntry(FLTCMD_OPEN, &host.block);
  FUZZ_CHECK(nResult == 1 || host.block.nError == FLTERR_BADFORMAT ||
                 host.block.nError == FLTERR_UNSUPPORTED,
             "the open failed with %d", host.block.nError);
  FUZZ_CHECK(FilterEntry(FLTCMD_CLOSE, &host.block) == 1, "close failed");
  FUZZ_CHECK(FuzzBlocksHeld() == 0, "%d blocks held after close", FuzzBlocksHeld());
  return nResult == 1;
}

// The filter's reading of an integer field, -1 beyond 32 bits.
int64_t FilterInteger(const uint8_t* pField) {
  int32_t nValue = 0;
  return ParseCtInteger(pField, &nValue) ? nValue : -1;
}

// 2048 bytes and nLines lines of nSeparations separations of the pixels
// rounded up to even; -1 for a negative count or beyond 63 bits.
int64_t LengthOf(int64_t nLines, int64_t nPixels, int64_t nSeparations) {
  if (nLines < 0 || nPixels < 0) return -1;
  const __int128 cbFile =
      CT_HEADER_SIZE + static_cast<__int128>(nPixels + (nPixels & 1)) * nSeparations * nLines;
  return cbFile > INT64_MAX ? -1 : static_cast<int64_t>(cbFile);
}

std::string TextUpToZero(const uint8_t* pField, size_t cbField) {
  size_t cb = 0;
  while (cb < cbField && pField[cb] != 0) ++cb;
  return std::string(reinterpret_cast<const char*>(pField), cb);
}

void CheckSizeField(const CTSIZEFIELD& field, const uint8_t* pField) {
  FUZZ_CHECK(field.text == TextUpToZero(pField, CT_REAL_SIZE), "size text \"%s\"",
             field.text.c_str());
  double dValue = 0;
  FUZZ_CHECK(field.bUsable == (ParseCtReal(pField, &dValue) != 0), "size \"%s\" usable %d",
             field.text.c_str(), field.bUsable);
  if (field.bUsable) {
    FUZZ_CHECK(std::isfinite(field.dValue) && field.dValue > 0 && field.dValue == dValue,
               "size \"%s\" read as %g", field.text.c_str(), field.dValue);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzBinding();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
  CTHEADERVIEW view;
  const bool bView = ReadHeaderView(pData, cbData, &view);
  FUZZ_CHECK(bView == (cbData >= CT_HEADER_SIZE), "a view of %zu bytes: %d", cbData, bView);
  if (!bView) return 0;

  FUZZ_CHECK(view.name == TextUpToZero(pData, CT_NAME_SIZE), "name of %zu bytes",
             view.name.size());
  FUZZ_CHECK(view.byUnits == pData[CT_OFFSET_UNITS] &&
                 view.nSeparations == pData[CT_OFFSET_SEPARATIONS] &&
                 view.bySeparationMask == pData[CT_OFFSET_MASK] &&
                 view.byScanDirection == pData[CT_OFFSET_SCAN],
             "a coded byte read wrong");
  CheckSizeField(view.height, pData + CT_OFFSET_HEIGHT);
  CheckSizeField(view.width, pData + CT_OFFSET_WIDTH);
  FUZZ_CHECK(view.nLines == FilterInteger(pData + CT_OFFSET_LINES), "%lld lines",
             static_cast<long long>(view.nLines));
  FUZZ_CHECK(view.nPixelsPerLine == FilterInteger(pData + CT_OFFSET_PIXELS), "%lld pixels",
             static_cast<long long>(view.nPixelsPerLine));
  const int64_t cbExpected = LengthOf(view.nLines, view.nPixelsPerLine, view.nSeparations);
  FUZZ_CHECK(ExpectedCtFileSize(view) == cbExpected, "ctconv expects %lld bytes, not %lld",
             static_cast<long long>(ExpectedCtFileSize(view)),
             static_cast<long long>(cbExpected));
  FUZZ_CHECK(!DescribeSeparations(view.bySeparationMask).empty() &&
                 !DescribeScanDirection(view.byScanDirection).empty(),
             "an empty description");

  // The host library: the length where the filter could read the file at
  // all (at most four separations), and a diagnosis exactly when the open fails.
  const int64_t cbHostExpected = pData[CT_OFFSET_SEPARATIONS] > 4 ? -1 : cbExpected;
  FUZZ_CHECK(ExpectedCtFileSize(pData) == cbHostExpected, "cthost expects %lld bytes, not %lld",
             static_cast<long long>(ExpectedCtFileSize(pData)),
             static_cast<long long>(cbHostExpected));
  const std::string diagnosis = DiagnoseCtHeader(pData);
  const bool bOpens = FilterOpens(pData);
  FUZZ_CHECK(diagnosis.empty() == bOpens, "the filter's open gives %d, the diagnosis \"%s\"",
             bOpens, diagnosis.c_str());
  return 0;
}
