// UTF-8 and the filter's UTF-16 text.
#pragma once

#include <string>

// Malformed sequences become U+FFFD.
std::u16string Utf16FromUtf8(const char* pszText);
std::string Utf8FromUtf16(const char16_t* pszText);
