// UTF-8 (file names, the command line, the C interface's text) to and from
// UTF-16 (the filter's wide strings and the Windows API's names).
#pragma once

#include <string>
#include <string_view>

// Malformed sequences become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(const char16_t* pszText);
