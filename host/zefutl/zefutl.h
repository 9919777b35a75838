// The host's UI-language service, as its utility library exports it.
#pragma once

#include "platform/winapi.h"

#if defined(_WIN32)
#if defined(ZEFUTL_BUILDING)
#define ZEFUTL_API __declspec(dllexport)
#else
#define ZEFUTL_API __declspec(dllimport)
#endif
#else
#define ZEFUTL_API __attribute__((visibility("default")))
#endif

class ZEFUTL_API VODO_DUZerariru {
 public:
  static VODO_DUZerariru& GetInst();

  // The loaded localized module of that file name for the user's language,
  // or null when there is none.
  HMODULE GetResourceModule(const WCHAR* pszModuleName);
};
