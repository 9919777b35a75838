// The resource-module languages for a Windows UI language, best first:
// German for every German UI language (de-DE, de-AT, de-CH, ...), and English
// for every language and after German.
#pragma once

#ifdef _WIN32
#include "platform/winapi.h"

inline const wchar_t* const* ModuleLanguagesFor(LANGID wLanguage) {
  static const wchar_t* const kGerman[] = {L"de", L"en", nullptr};
  static const wchar_t* const kEnglish[] = {L"en", nullptr};
  return PRIMARYLANGID(wLanguage) == LANG_GERMAN ? kGerman : kEnglish;
}
#endif
