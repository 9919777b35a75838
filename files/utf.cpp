/*
 * Converts text between UTF-8 and UTF-16 by way of whole code points, replacing what is malformed
 * with U+FFFD instead of failing. Decoding UTF-8 is bounded by the view's size, so a zero byte
 * passes through as a character, while the other direction stops at the first zero unit. Both
 * reject lone surrogates, so neither can produce one.
 */
#include "files/utf.h"

#include <cstdint>

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string wide;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t byLead = static_cast<uint8_t>(text[i]);
    int nFollow = 0;
    uint32_t nCode = 0;
    if (byLead < 0x80) {
      nCode = byLead;
    } else if ((byLead & 0xE0) == 0xC0) {
      nFollow = 1;
      nCode = byLead & 0x1F;
    } else if ((byLead & 0xF0) == 0xE0) {
      nFollow = 2;
      nCode = byLead & 0x0F;
    } else if ((byLead & 0xF8) == 0xF0) {
      nFollow = 3;
      nCode = byLead & 0x07;
    } else {
      // A continuation byte with no lead, or a byte from 0xF8 up, cannot start a sequence.
      wide.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool bValid = true;
    for (int k = 1; bValid && k <= nFollow; ++k) {
      if (i + k >= text.size()) {
        bValid = false;
        break;
      }
      const uint8_t byNext = static_cast<uint8_t>(text[i + k]);
      if ((byNext & 0xC0) != 0x80) bValid = false;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      nCode = (nCode << 6) | (byNext & 0x3F);
    }
    // The smallest code that needs each number of following bytes; C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (!bValid || nCode < kSmallest[nFollow] || nCode > 0x10FFFF ||
        (nCode >= 0xD800 && nCode <= 0xDFFF)) {
      wide.push_back(0xFFFD);
      // Only the lead is skipped, so valid text after it survives: E2 82 41 gives U+FFFD twice,
      // then "A".
      ++i;
      continue;
    }
    i += nFollow + 1;
    if (nCode >= 0x10000) {
      // The 20 bits left are split in two: U+1F600 leaves 0xF600, giving D83D and DE00.
      nCode -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (nCode >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (nCode & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(nCode));
    }
  }
  return wide;
}

std::string Utf8FromUtf16(const char16_t* pszText) {
  std::string text;
  if (pszText == nullptr) return text;
  for (size_t i = 0; pszText[i] != 0; ++i) {
    uint32_t nCode = pszText[i];
    // Reading one unit ahead stays within the string, since unit i is not the terminator; a high
    // surrogate at the very end meets the zero and fails the test.
    if (nCode >= 0xD800 && nCode <= 0xDBFF && pszText[i + 1] >= 0xDC00 && pszText[i + 1] <= 0xDFFF) {
      nCode = 0x10000 + ((nCode - 0xD800) << 10) + (pszText[i + 1] - 0xDC00);
      ++i;
    } else if (nCode >= 0xD800 && nCode <= 0xDFFF) {
      nCode = 0xFFFD;
    }
    if (nCode < 0x80) {
      text.push_back(static_cast<char>(nCode));
    } else if (nCode < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (nCode >> 6)));
      text.push_back(static_cast<char>(0x80 | (nCode & 0x3F)));
    } else if (nCode < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (nCode >> 12)));
      text.push_back(static_cast<char>(0x80 | ((nCode >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (nCode & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (nCode >> 18)));
      text.push_back(static_cast<char>(0x80 | ((nCode >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((nCode >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (nCode & 0x3F)));
    }
  }
  return text;
}
