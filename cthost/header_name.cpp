// The length of an export's name in the header, measured as the filter
// converts it, so a caller can say before the export that it will be cut.
#include <string>

#include "cthost/cthost.h"
#include "files/utf.h"
#include "platform/winapi.h"

extern "C" int32_t CtHostHeaderNameBytes(const char* pszName) {
  if (pszName == nullptr) return 0;
  const std::u16string name = Utf16FromUtf8(pszName);
  const int cbName = WideCharToMultiByte(CP_THREAD_ACP, 0, reinterpret_cast<LPCWSTR>(name.c_str()), -1, nullptr, 0,
                                         nullptr, nullptr);
  return cbName > 0 ? cbName - 1 : -1;  // without the terminator
}
