#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/resource_module.h"
#include "platform/winapi.h"

namespace {

// A module source in a temporary file, loaded; freed and removed at the end.
class ModuleFile {
 public:
  explicit ModuleFile(const std::string& text) {
    char szPath[] = "/tmp/resource_module_XXXXXX";
    int fd = mkstemp(szPath);
    path_ = szPath;
    std::FILE* pFile = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), pFile);
    std::fclose(pFile);
    hModule = LoadResourceModule(path_.c_str());
  }
  ~ModuleFile() {
    FreeResourceModule(hModule);
    std::remove(path_.c_str());
  }
  std::u16string Load(UINT uId) const {
    WCHAR szText[260];
    int cch = LoadStringW(hModule, uId, szText, 260);
    return std::u16string(szText, static_cast<size_t>(cch));
  }
  HMODULE hModule;

 private:
  std::string path_;
};

TEST(ResourceModule, ReadsWhatWindresReads) {
  ModuleFile module(
      "\xEF\xBB\xBF// strings\n"
      "#pragma code_page(65001)\n"
      "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
      "/* the compression text\n and two more */\n"
      "STRINGTABLE DISCARDABLE\n"
      "BEGIN\n"
      "  28736, \"Unkomprimiert \xC3\xBC\"\n"
      "  0x10 \"no comma\"\n"
      "  17L, L\"wide\" \" joined\"\n"
      "  18, \"say \"\"hi\"\"\\t\\x41\\101\\\\\"\n"
      "  19, \"\"\n"
      "  20, \"\xF0\x9F\x98\x80\"\n"
      "END\n"
      "STRINGTABLE { 65535, \"last\" }\n");
  ASSERT_NE(module.hModule, nullptr);
  EXPECT_EQ(module.Load(28736), u"Unkomprimiert \u00fc");
  EXPECT_EQ(module.Load(16), u"no comma");
  EXPECT_EQ(module.Load(17), u"wide joined");
  EXPECT_EQ(module.Load(18), u"say \"hi\"\tAA\\");
  EXPECT_EQ(module.Load(19), u"");  // an empty text counts as missing
  EXPECT_EQ(module.Load(20), u"\U0001F600");
  EXPECT_EQ(module.Load(65535), u"last");
  EXPECT_EQ(module.Load(21), u"");
}

TEST(ResourceModule, RefusesWhatItCannotRead) {
  const char* const sources[] = {
      "STRINGTABLE BEGIN 1, \"a\" END\nVERSIONINFO",      // another resource
      "STRINGTABLE BEGIN 1, \"a\"",                       // no END
      "STRINGTABLE BEGIN 1, \"a\" 1, \"b\" END",          // a number twice
      "STRINGTABLE BEGIN 65536, \"a\" END",               // beyond 16 bits
      "STRINGTABLE BEGIN 1, \"a\nb\" END",                // a line break in a text
      "STRINGTABLE BEGIN 1, \"\xC3\" END",                // cut UTF-8
      "STRINGTABLE BEGIN 1, \"\xED\xA0\x80\" END",        // an encoded surrogate
      "STRINGTABLE BEGIN 1, \"\\q\" END",                 // unknown escape
      "STRINGTABLE BEGIN IDS_NAME, \"a\" END",            // symbols need a header we do not read
      "STRINGTABLE BEGIN 1, \"a\" END /* open comment",
  };
  for (const char* pszSource : sources) {
    ModuleFile module(pszSource);
    EXPECT_EQ(module.hModule, nullptr) << pszSource;
  }
  EXPECT_EQ(LoadResourceModule("/nonexistent/ZOZIdor.dll"), nullptr);
}

TEST(LoadStringW, FollowsTheWindowsContract) {
  ModuleFile module("STRINGTABLE BEGIN 5, \"abcdef\" END");
  ASSERT_NE(module.hModule, nullptr);
  WCHAR szText[8];
  // Cut to the buffer, terminated.
  EXPECT_EQ(LoadStringW(module.hModule, 5, szText, 4), 3);
  EXPECT_EQ(std::u16string(szText), u"abc");
  EXPECT_EQ(LoadStringW(module.hModule, 5, szText, 1), 0);
  EXPECT_EQ(szText[0], 0);
  // A buffer of 0 characters gets a pointer to the module's text.
  const WCHAR* pszOwn = nullptr;
  EXPECT_EQ(LoadStringW(module.hModule, 5, reinterpret_cast<LPWSTR>(&pszOwn), 0), 6);
  ASSERT_NE(pszOwn, nullptr);
  EXPECT_EQ(std::u16string(pszOwn, 6), u"abcdef");
  // No module, no buffer.
  EXPECT_EQ(LoadStringW(nullptr, 5, szText, 8), 0);
  EXPECT_EQ(LoadStringW(module.hModule, 5, nullptr, 8), 0);
  EXPECT_EQ(LoadStringW(module.hModule, 5, szText, -1), 0);
}

}  // namespace
