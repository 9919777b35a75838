/*
 * Plays the program that calls the filter: FilterEntry gets a block whose five function pointers
 * lead to the static functions here, and pUserData leads those back to their FakeHost. Each
 * callback logs itself in calls and asks Fails about its own fault, so a test sets input and
 * faults first, calls Run, then looks at what was recorded. HostRead and HostSeek share nPosition,
 * HostWrite appends to output, and HostPutRows keeps copies of pixels. The query methods at the
 * end pick single arguments out of those records.
 */
#include "tests/support/fake_host.h"

#include <algorithm>
#include <cstring>

#include "block/memory.h"
#include "filter/filter_entry.h"

static FakeHost* HostOf(FLTCLIPDATA* pData) { return static_cast<FakeHost*>(pData->pUserData); }

// True when this call is the one that fails; the host may abort first.
static bool Fails(FakeHost* pHost, CALLBACKFAULT* pFault) {
  // The call is counted before the comparison and counting goes on afterwards, so a fault strikes
  // once: with nFailAt 3 the third call fails and the fourth works again.
  ++pFault->nCalls;
  if (pFault->nFailAt == 0 || pFault->nCalls != pFault->nFailAt) return false;
  if (pFault->bAbort) pHost->block.nError = FLTERR_ABORTED;
  return true;
}

static int HostRead(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  FakeHost* pHost = HostOf(pData);
  const int64_t cbInput =
      pHost->cbLazyInput != 0 ? pHost->cbLazyInput : static_cast<int64_t>(pHost->input.size());
  int64_t cbLeft = 0;
  // A position before the start or past the end leaves cbLeft at 0, so such a read returns 0 bytes
  // and touches neither input nor lazyByte.
  if (pHost->nPosition >= 0 && pHost->nPosition < cbInput) cbLeft = cbInput - pHost->nPosition;
  int64_t cbRead = std::clamp<int64_t>(cbBuffer, 0, cbLeft);
  if (Fails(pHost, &pHost->readFault)) {
    // Of 100 readable bytes, nShortBy 10 returns 90 and nShortBy 0 all 100; the max stops a
    // shortfall larger than the read from going negative.
    cbRead = pHost->readFault.nShortBy < 0 ? 0 : std::max<int64_t>(0, cbRead - pHost->readFault.nShortBy);
  }
  uint8_t* pBytes = static_cast<uint8_t*>(pBuffer);
  // The part of the read that input itself can serve. With 2048 bytes in input, a larger
  // cbLazyInput and position 2000, a read of 100 copies 48 bytes here and takes 52 from lazyByte.
  const int64_t cbHeld = std::clamp<int64_t>(
      static_cast<int64_t>(pHost->input.size()) - pHost->nPosition, 0, cbRead);
  if (cbHeld > 0) {
    std::memcpy(pBytes, pHost->input.data() + pHost->nPosition, static_cast<size_t>(cbHeld));
  }
  // Runs only when cbLazyInput reaches beyond input.size(), so lazyByte may stay unset otherwise.
  for (int64_t i = cbHeld; i < cbRead; ++i) pBytes[i] = pHost->lazyByte(pHost->nPosition + i);
  pHost->nPosition += cbRead;
  pHost->calls.push_back({CALLBACK_KIND::READ, {cbBuffer, cbRead, 0, 0, 0, 0}});
  return static_cast<int>(cbRead);
}

static int HostSeek(FLTCLIPDATA* pData, int32_t nOffset, int nOrigin) {
  FakeHost* pHost = HostOf(pData);
  pHost->calls.push_back({CALLBACK_KIND::SEEK, {nOffset, nOrigin, 0, 0, 0, 0}});
  // A failed seek leaves nPosition where it was. The origin is only recorded; the offset counts
  // from the start of the input.
  if (Fails(pHost, &pHost->seekFault)) return 0;
  pHost->nPosition = nOffset;
  return 1;
}

static int HostWrite(FLTCLIPDATA* pData, const void* pBytes, int cbBytes, int nProgress) {
  FakeHost* pHost = HostOf(pData);
  // Decided before the record is made, because the record holds the result; a failed write adds
  // nothing to output.
  int nResult = Fails(pHost, &pHost->writeFault) ? 0 : 1;
  pHost->calls.push_back({CALLBACK_KIND::WRITE, {cbBytes, nProgress, nResult, 0, 0, 0}});
  if (nResult != 0 && cbBytes > 0) {
    const uint8_t* pFirst = static_cast<const uint8_t*>(pBytes);
    pHost->output.insert(pHost->output.end(), pFirst, pFirst + cbBytes);
  }
  return nResult;
}

static int HostGetRow(void* pBuffer, int nArg2, int nRow, int nWidth, int nArg5,
                      FLTCLIPDATA* pData) {
  FakeHost* pHost = HostOf(pData);
  pHost->calls.push_back({CALLBACK_KIND::GETROW, {nArg2, nRow, nWidth, nArg5, 0, 0}});
  // The result is dropped: a GETROW fault shows only through bAbort setting nError, while the row
  // is still served and 1 returned.
  Fails(pHost, &pHost->getRowFault);
  if (nRow >= 0 && nRow < static_cast<int>(pHost->hostRows.size())) {
    // The copy is as long as the stored row, not nWidth, so a test must not give a row longer than
    // the filter's buffer.
    const std::vector<uint8_t>& row = pHost->hostRows[static_cast<size_t>(nRow)];
    if (!row.empty()) std::memcpy(pBuffer, row.data(), row.size());
  }
  return 1;
}

static int HostPutRows(const void* pPixels, int nRow, int nArg3, int nRows, int nWidth,
                       int nDriverValue, int nProgress, void* pUserData) {
  FakeHost* pHost = static_cast<FakeHost*>(pUserData);
  pHost->calls.push_back(
      {CALLBACK_KIND::PUTROWS, {nRow, nArg3, nRows, nWidth, nDriverValue, nProgress}});
  // A call with no rows is the announcement: it is counted, and pPixels is not read.
  if (nRows == 0) {
    ++pHost->nAnnouncements;
  } else {
    DELIVEREDROW row{nRow, nWidth, nDriverValue, nProgress, {}};
    // Five pixels at 24 bits make 15 bytes. The max calls keep a negative width or depth from
    // turning into a huge size_t.
    size_t cbRow = static_cast<size_t>(std::max(nWidth, 0)) *
                   static_cast<size_t>(std::max(pHost->block.nBitsPerPixel, 0) / 8);
    const uint8_t* pFirst = static_cast<const uint8_t*>(pPixels);
    row.pixels.assign(pFirst, pFirst + cbRow);
    pHost->rows.push_back(std::move(row));
  }
  // Asked after the row is stored, so a row the host refuses still appears in rows, unlike the
  // bytes of a refused write.
  return Fails(pHost, &pHost->putRowsFault) ? 0 : 1;
}

FakeHost::FakeHost() {
  // The block holds this object's address; a copied FakeHost would have callbacks working on the
  // first one, which the deleted copy operations rule out.
  block.pUserData = this;
  block.pfnWrite = HostWrite;
  block.pfnGetRow = HostGetRow;
  block.pfnSeek = HostSeek;
  block.pfnRead = HostRead;
  block.pfnPutRows = HostPutRows;
}

FakeHost::~FakeHost() {
  // A test that forgot to close still must not leak the host library's copy.
  block.SetCompressionType(nullptr);
}

int FakeHost::Run(int nCommand) { return FilterEntry(nCommand, &block); }

void FakeHost::SetGreyPalette(uint8_t (*pfnEntry)(int)) {
  // 256 entries of three bytes: entry 10 fills bytes 30 to 32.
  uint8_t* pPalette = static_cast<uint8_t*>(AllocZeroed(768));
  for (int i = 0; i < 256; ++i) {
    std::memset(pPalette + 3 * i, pfnEntry(i), 3);
  }
  block.pPalette = pPalette;
  block.nPaletteEntries = 256;
}

std::vector<int64_t> FakeHost::SeekOffsets() const {
  std::vector<int64_t> offsets;
  for (const CALLRECORD& call : calls)
    if (call.kind == CALLBACK_KIND::SEEK) offsets.push_back(call.args[0]);
  return offsets;
}

std::vector<int64_t> FakeHost::ReadSizes() const {
  std::vector<int64_t> sizes;
  // The size asked for, not the size returned in args[1], so a read cut short by a fault still
  // shows its full request.
  for (const CALLRECORD& call : calls)
    if (call.kind == CALLBACK_KIND::READ) sizes.push_back(call.args[0]);
  return sizes;
}

int FakeHost::CallCount(CALLBACK_KIND kind) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [kind](const CALLRECORD& call) { return call.kind == kind; }));
}

std::vector<int> FakeHost::DeliveredRowNumbers() const {
  std::vector<int> numbers;
  for (const DELIVEREDROW& row : rows) numbers.push_back(row.nRow);
  return numbers;
}

std::vector<int> FakeHost::DeliveredProgress() const {
  std::vector<int> progress;
  for (const DELIVEREDROW& row : rows) progress.push_back(row.nProgress);
  return progress;
}

std::u16string FakeHost::CompressionText() const {
  const WCHAR* pszText = block.GetCompressionType();
  // No text and an empty text both come back as an empty string.
  if (pszText == nullptr) return {};
  std::u16string text;
  for (; *pszText != 0; ++pszText) text.push_back(static_cast<char16_t>(*pszText));
  return text;
}
