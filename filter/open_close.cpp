// Opening a CT file on a block, and releasing what the filter attached to it.
#include "block/memory.h"
#include "ct/ctformat.h"
#include "filter/binding.h"
#include "filter/commands.h"

namespace {

constexpr UINT IDS_COMPRESSION_TYPE = 28736;  // 0x7040 in the host's resource module
constexpr int CCH_COMPRESSION_TYPE = 260;     // wide characters

// The compression-type text from the resource module; a missing text is no
// failure, the block just gets none.
void SetCompressionText(FLTCLIPDATA* pData) {
  WCHAR* pszText = static_cast<WCHAR*>(AllocZeroed(CCH_COMPRESSION_TYPE * sizeof(WCHAR)));
  if (pszText == nullptr) return;
  if (LoadStringW(ResourceModule(), IDS_COMPRESSION_TYPE, pszText, CCH_COMPRESSION_TYPE) != 0) {
    // lstrlenW < 260 here: LoadStringW always terminates within the buffer.
    size_t cbText = (static_cast<size_t>(lstrlenW(pszText)) + 1) * sizeof(WCHAR);
    WCHAR* pszShrunk = static_cast<WCHAR*>(ResizeBlock(pszText, cbText));
    if (pszShrunk != nullptr) {
      pszText = pszShrunk;
      pData->SetCompressionType(pszText);
    }
  }
  ReleaseBlock(pszText);
}

}  // namespace

int OpenCtFile(FLTCLIPDATA* pData) {
  if (pData->pFilterData == nullptr) {
    if (!ReadCtHeader(pData)) return 0;
  } else {
    // A header that failed its checks stays failed until close.
    const CTINFO* pInfo = static_cast<const CTINFO*>(pData->pFilterData);
    if (pInfo->nFailedError != 0) {
      pData->nError = pInfo->nFailedError;
      return 0;
    }
  }
  pData->dwOpenInfo3 = 0;
  pData->dwOpenInfo2 = 1;
  pData->qwOpenInfo4 = 1;
  pData->dwOpenInfo1 = 1;
  SetCompressionText(pData);
  pData->dwFlags |= FLTF_OPENED;
  return 1;
}

int CloseCtFile(FLTCLIPDATA* pData) {
  if (pData->GetCompressionType() != nullptr) pData->SetCompressionType(nullptr);
  if (pData->pPalette != nullptr) {
    ReleaseBlock(pData->pPalette);
    pData->pPalette = nullptr;
  }
  if (pData->pFilterData != nullptr) {
    ReleaseBlock(pData->pFilterData);
    pData->pFilterData = nullptr;
  }
  return 1;
}
