// UTF-8 (the command line, file names) to and from UTF-16 (the filter's wide strings).
#pragma once

#include <string>

// Invalid bytes become U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const char16_t* pszText);
