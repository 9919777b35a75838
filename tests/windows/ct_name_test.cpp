// Exported names on Windows: converted in the ANSI code page of the calling
// thread's locale (CP_THREAD_ACP) and cut after the last whole character that
// fits the 80 bytes; double-byte code pages show the cut.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>

#include "ct/ctformat.h"
#include "tests/support/fake_host.h"

namespace {

// The thread's locale for one test; restored afterwards.
class ThreadLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { lcidSaved_ = GetThreadLocale(); }
  void TearDown() override { SetThreadLocale(lcidSaved_); }

  static void UseLocale(WORD wLanguage, WORD wSublanguage) {
    // ASSERT_NE returns from this helper only, which must therefore be void; the test itself
    // carries on after a failure.
    ASSERT_NE(SetThreadLocale(MAKELCID(MAKELANGID(wLanguage, wSublanguage), SORT_DEFAULT)), 0);
  }

  // Writes the header of a small 5 by 3 grey image with this name and returns its first 80 bytes,
  // zero padding included.
  static std::string NameField(const std::wstring& name) {
    FakeHost host;
    host.block.nWidth = 5;
    host.block.nHeight = 3;
    host.block.nBitsPerPixel = 8;
    host.block.nXResolution = CT_DEFAULT_RESOLUTION;
    host.block.nYResolution = CT_DEFAULT_RESOLUTION;
    host.block.pszName = name.c_str();
    EXPECT_EQ(WriteCtHeader(&host.block), 1);
    EXPECT_EQ(host.output.size(), static_cast<size_t>(CT_HEADER_SIZE));
    // The byte right after the name field must be intact, which shows that a long name did not run
    // over it.
    EXPECT_EQ(host.output[80], 'C');
    return std::string(host.output.begin(), host.output.begin() + 80);
  }

 private:
  LCID lcidSaved_ = 0;
};

std::wstring Repeat(const std::wstring& text, int nTimes) {
  std::wstring result;
  for (int i = 0; i < nTimes; ++i) result += text;
  return result;
}

std::string Repeat(const std::string& text, int nTimes) {
  std::string result;
  for (int i = 0; i < nTimes; ++i) result += text;
  return result;
}

// The text must not exceed 80 bytes, or the unsigned subtraction would wrap.
std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), '\0'); }

struct NAMECASE {
  const char* pszName;
  std::wstring name;
  std::string field;  // before padding with zero bytes to 80
};

TEST_F(ThreadLocaleTest, DoubleByteCodePageCutsBetweenCharacters) {
  UseLocale(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN);  // code page 932
  // 41 two-byte characters need 82 bytes, so 40 fill the field exactly. With a leading "a" the
  // 40th would take bytes 80 and 81, so 39 remain and the last byte is zero. Katakana take one
  // byte each here, so 80 of 100 fit.
  const NAMECASE cases[] = {
      {"two-byte characters", Repeat(L"\u4e2d", 41), Repeat("\x92\x86", 40)},
      {"two-byte character across byte 80", L"a" + Repeat(L"\u4e2d", 40), "a" + Repeat("\x92\x86", 39)},
      {"one-byte katakana", Repeat(L"\uff71", 100), std::string(80, '\xb1')},
  };
  for (const NAMECASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(NameField(c.name), Padded(c.field));
  }
}

TEST_F(ThreadLocaleTest, SingleByteCodePageOfTheThreadNotTheProcess) {
  UseLocale(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN);
  EXPECT_EQ(NameField(L"\u4e2d"), Padded("\x92\x86"));
  // The process code page stays the same while the thread's locale changes, so a conversion that
  // used it could not give both the two bytes above and the "?" below for the same character.
  UseLocale(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // code page 1252
  const NAMECASE cases[] = {
      {"accented letters", Repeat(L"\u00e9", 100), std::string(80, '\xe9')},
      {"a character the code page lacks", L"a\u4e2d", "a?"},
  };
  for (const NAMECASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(NameField(c.name), Padded(c.field));
  }
}

}  // namespace
#endif
