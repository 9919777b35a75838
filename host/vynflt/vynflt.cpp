// The host library's two members of the filter block: its own copy of the
// compression-type text.
#include <cstdlib>
#include <cstring>

#include "block/fltclipdata.h"

void FLTCLIPDATA::SetCompressionType(const WCHAR* pszText) {
  // Copied before the old text goes: the caller may hand back the text held.
  WCHAR* pszCopy = nullptr;
  if (pszText != nullptr) {
    size_t cch = 0;
    while (pszText[cch] != 0) ++cch;
    pszCopy = static_cast<WCHAR*>(std::malloc((cch + 1) * sizeof(WCHAR)));
    if (pszCopy != nullptr) std::memcpy(pszCopy, pszText, (cch + 1) * sizeof(WCHAR));
  }
  std::free(pszCompressionType);
  pszCompressionType = pszCopy;
}

const WCHAR* FLTCLIPDATA::GetCompressionType() const { return pszCompressionType; }
