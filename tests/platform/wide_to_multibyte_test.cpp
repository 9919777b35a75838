/*
 * Checks the wide to multibyte conversion in the character set of the calling thread. ThreadLocale
 * switches that set for a scope, and Convert fixes the code page and flags, so most checks vary
 * just text, lengths and buffers. The table test asks for the size first, converts, then compares
 * the bytes, the default flag and the byte after the result.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/winapi.h"

namespace {

// Runs the conversion under one LC_CTYPE, for this thread only.
class ThreadLocale {
 public:
  // newlocale gives 0 for a locale that is not installed; the thread then keeps its own, and
  // Available lets the test skip or fail.
  explicit ThreadLocale(const char* pszName) {
    hLocale_ = newlocale(LC_CTYPE_MASK, pszName, static_cast<locale_t>(0));
    if (hLocale_ != static_cast<locale_t>(0)) hPrevious_ = uselocale(hLocale_);
  }
  ~ThreadLocale() {
    if (hLocale_ != static_cast<locale_t>(0)) {
      // The old locale goes back first, as freeing one still in use is undefined.
      uselocale(hPrevious_);
      freelocale(hLocale_);
    }
  }
  bool Available() const { return hLocale_ != static_cast<locale_t>(0); }

 private:
  locale_t hLocale_;
  locale_t hPrevious_ = static_cast<locale_t>(0);
};

int Convert(const char16_t* pszText, int cchText, char* pOut, int cbOut, BOOL* pbDefault = nullptr) {
  return WideCharToMultiByte(CP_THREAD_ACP, 0, pszText, cchText, pOut, cbOut, nullptr, pbDefault);
}

struct CONVERSIONCASE {
  const char* pszLocale;
  std::u16string text;
  std::string expected;  // terminator included (cchWideChar -1)
  bool bUsedDefault;
};

TEST(WideCharToMultiByte, ConvertsInTheThreadsCharacterSet) {
  const CONVERSIONCASE cases[] = {
      {"C", u"abc", std::string("abc", 4), false},
      {"C", u"\u00e9t\u00e9", std::string("?t?", 4), true},
      {"C.UTF-8", u"\u00e9t\u00e9", std::string("\xc3\xa9t\xc3\xa9", 6), false},
      {"C.UTF-8", u"\U0001F600", std::string("\xf0\x9f\x98\x80", 5), false},
      {"C.UTF-8", u"a\xd800z", std::string("a?z", 4), true},   // unpaired high surrogate
      {"C.UTF-8", u"a\xdc00", std::string("a?", 3), true},     // unpaired low surrogate
      {"C.UTF-8", u"\xd83d", std::string("?", 2), true},       // high surrogate before the end
      {"de_DE.ISO-8859-1", u"Gr\u00f6\u00dfe", std::string("Gr\xf6\xdf" "e", 6), false},
      {"de_DE.ISO-8859-1", u"\u20ac", std::string("?", 2), true},
  };
  for (const CONVERSIONCASE& c : cases) {
    ThreadLocale locale(c.pszLocale);
    if (!locale.Available()) {
      std::printf("locale %s not installed, case skipped\n", c.pszLocale);
      continue;
    }
    SCOPED_TRACE(c.pszLocale);
    char szOut[32];
    std::memset(szOut, 0x55, sizeof szOut);
    // Starts non-zero, so the cases without a default character fail unless the call clears it.
    BOOL bDefault = 7;
    int cbNeeded = Convert(c.text.c_str(), -1, nullptr, 0);
    EXPECT_EQ(cbNeeded, static_cast<int>(c.expected.size()));
    int cbWritten = Convert(c.text.c_str(), -1, szOut, sizeof szOut, &bDefault);
    // Fatal, since cbWritten is used below as a length and an index.
    ASSERT_EQ(cbWritten, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::string(szOut, static_cast<size_t>(cbWritten)), c.expected);
    EXPECT_EQ(bDefault != 0, c.bUsedDefault);
    EXPECT_EQ(szOut[cbWritten], 0x55);  // nothing past what it reports
  }
}

TEST(WideCharToMultiByte, CountsAndBuffers) {
  ThreadLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Available());
  char szOut[8] = {};
  // An explicit count converts exactly that many units, no terminator.
  EXPECT_EQ(Convert(u"abcdef", 3, szOut, sizeof szOut), 3);
  EXPECT_EQ(std::string(szOut, 3), "abc");
  // Too small a buffer fails, even by one byte.
  EXPECT_EQ(Convert(u"abc", -1, szOut, 3), 0);
  // The letter takes 2 bytes and the terminator 1, so 2 is too small and 3 fits.
  EXPECT_EQ(Convert(u"\u00e9", -1, szOut, 2), 0);
  EXPECT_EQ(Convert(u"\u00e9", -1, szOut, 3), 3);
  // Bad arguments.
  EXPECT_EQ(Convert(u"abc", 0, szOut, sizeof szOut), 0);
  EXPECT_EQ(Convert(u"abc", -2, szOut, sizeof szOut), 0);
  EXPECT_EQ(Convert(nullptr, -1, szOut, sizeof szOut), 0);
  EXPECT_EQ(Convert(u"abc", -1, szOut, -1), 0);
  EXPECT_EQ(Convert(u"abc", -1, nullptr, 4), 0);
  // The other arguments are good, so the code page alone is refused.
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"abc", -1, szOut, sizeof szOut, nullptr, nullptr), 0);
  // A default character of the caller's.
  EXPECT_EQ(WideCharToMultiByte(CP_THREAD_ACP, 0, u"a\xd800", -1, szOut, sizeof szOut, "#", nullptr), 3);
  EXPECT_EQ(std::string(szOut, 3), std::string("a#", 3));
}

}  // namespace
