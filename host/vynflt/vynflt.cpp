// The host library's two members of the filter block: its own copy of the
// compression-type text.
#include <cstdlib>
#include <cstring>

#include "filter/fltclipdata.h"

void FLTCLIPDATA::SetCompressionType(const WCHAR* pszText) {
  std::free(pszCompressionType);
  pszCompressionType = nullptr;
  if (pszText == nullptr) return;
  size_t cch = 0;
  while (pszText[cch] != 0) ++cch;
  void* pCopy = std::malloc((cch + 1) * sizeof(WCHAR));
  if (pCopy == nullptr) return;
  std::memcpy(pCopy, pszText, (cch + 1) * sizeof(WCHAR));
  pszCompressionType = static_cast<WCHAR*>(pCopy);
}

const WCHAR* FLTCLIPDATA::GetCompressionType() const { return pszCompressionType; }
