/*
 * Checks which resource module the language service picks for a locale and a resource directory.
 * ResourceDir writes modules whose string 28736 says which one it is, Settings steers the lookup
 * through the environment, and Module and TextOf fetch the module and read that string back.
 * Settings clears the variables when built, so it has to exist before a test sets or relies on
 * them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/zefutl/zefutl.h"
#include "platform/winapi.h"

namespace {

namespace fs = std::filesystem;

// The locale and resource settings of one case; restored afterwards.
class Settings {
 public:
  // saved_ runs parallel to kNames, with null for a variable that was unset. The values are copied
  // because getenv's pointer may not survive a later setenv or unsetenv.
  Settings() {
    for (const char* pszName : kNames) {
      const char* pszValue = std::getenv(pszName);
      saved_.push_back(pszValue == nullptr ? nullptr : strdup(pszValue));
      unsetenv(pszName);
    }
  }
  ~Settings() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i] != nullptr) {
        setenv(kNames[i], saved_[i], 1);
        std::free(saved_[i]);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  void Set(const char* pszName, const std::string& value) { setenv(pszName, value.c_str(), 1); }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "ZEFUTL_RESOURCE_DIR"};
  std::vector<char*> saved_;
};

// A resource directory of our own: <root>/<language>/ZOZIdor.dll.
class ResourceDir {
 public:
  ResourceDir() {
    char szRoot[] = "/tmp/zefutl_resources_XXXXXX";
    root = mkdtemp(szRoot);
  }
  ~ResourceDir() { fs::remove_all(root); }
  void Add(const std::string& language, const std::string& text) {
    fs::create_directories(root / language);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded. text goes in unescaped.
    std::ofstream(root / language / "ZOZIdor.dll")
        << "STRINGTABLE BEGIN 28736, \"" << text << "\" END\n";
  }
  fs::path root;
};

// A null module loads 0 characters and gives an empty text, so a failed lookup shows as a
// mismatch.
std::u16string TextOf(HMODULE hModule) {
  WCHAR szText[260];
  int cch = LoadStringW(hModule, 28736, szText, 260);
  return std::u16string(szText, static_cast<size_t>(cch));
}

HMODULE Module(const char16_t* pszName = u"ZOZIdor.dll") {
  return VODO_DUZerariru::GetInst().GetResourceModule(pszName);
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG decides alone: with C, de_AT and de_DE the
// answer is English though German follows. A language without a directory, such as fr, falls back
// to en.
TEST(LanguageService, ChoosesTheLanguageFromTheLocale) {
  ResourceDir resources;
  resources.Add("en", "english");
  resources.Add("de", "deutsch");
  struct {
    const char* pszAll;
    const char* pszMessages;
    const char* pszLang;
    std::u16string expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, u"english"},
      {nullptr, nullptr, "de_DE.UTF-8", u"deutsch"},
      {nullptr, nullptr, "de", u"deutsch"},
      {nullptr, "de_AT", "en_US.UTF-8", u"deutsch"},
      {"C", "de_AT", "de_DE", u"english"},
      {"", "", "de_CH.UTF-8", u"deutsch"},  // empty settings do not count
      {"POSIX", nullptr, nullptr, u"english"},
      {nullptr, nullptr, "fr_FR.UTF-8", u"english"},
      {"en_GB", nullptr, "de_DE", u"english"},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.Set("ZEFUTL_RESOURCE_DIR", resources.root.string());
    if (c.pszAll) settings.Set("LC_ALL", c.pszAll);
    if (c.pszMessages) settings.Set("LC_MESSAGES", c.pszMessages);
    if (c.pszLang) settings.Set("LANG", c.pszLang);
    SCOPED_TRACE(std::string(c.pszAll ? c.pszAll : "-") + " " + (c.pszMessages ? c.pszMessages : "-") +
                 " " + (c.pszLang ? c.pszLang : "-"));
    EXPECT_EQ(TextOf(Module()), c.expected);
  }
}

TEST(LanguageService, FallsBackToEnglishAndElseGivesNull) {
  ResourceDir englishOnly;
  englishOnly.Add("en", "english");
  ResourceDir germanOnly;
  germanOnly.Add("de", "deutsch");
  ResourceDir empty;
  Settings settings;
  settings.Set("LANG", "de_DE.UTF-8");
  settings.Set("ZEFUTL_RESOURCE_DIR", englishOnly.root.string());
  EXPECT_EQ(TextOf(Module()), u"english");
  settings.Set("ZEFUTL_RESOURCE_DIR", empty.root.string());
  EXPECT_EQ(Module(), nullptr);
  // The fallback is English alone; a German module does not stand in for French.
  settings.Set("LANG", "fr_FR");
  settings.Set("ZEFUTL_RESOURCE_DIR", germanOnly.root.string());
  EXPECT_EQ(Module(), nullptr);
}

TEST(LanguageService, LoadsOnlyPlainNamesFromKnownDirectories) {
  ResourceDir resources;
  resources.Add("en", "english");
  Settings settings;
  settings.Set("ZEFUTL_RESOURCE_DIR", resources.root.string());
  HMODULE hFirst = Module();
  ASSERT_NE(hFirst, nullptr);
  EXPECT_EQ(Module(), hFirst);  // loaded once, kept
  // Joined to the en directory, the first name would reach the real module, so null means the name
  // itself was refused.
  for (const char16_t* pszName : {u"../en/ZOZIdor.dll", u"en/ZOZIdor.dll", u"..\\ZOZIdor.dll",
                                  u"..", u".", u""}) {
    EXPECT_EQ(Module(pszName), nullptr);
  }
  EXPECT_EQ(Module(nullptr), nullptr);
  // A relative setting would name the current directory.
  fs::path previous = fs::current_path();
  // From here "." does lead to en/ZOZIdor.dll, so null shows that the relative path was refused.
  fs::current_path(resources.root);
  settings.Set("ZEFUTL_RESOURCE_DIR", ".");
  EXPECT_EQ(Module(), nullptr);
  fs::current_path(previous);
}

// ZEFUTL_RESOURCE_DIR stays unset here, so the texts come from the default lookup and not from a
// ResourceDir.
TEST(LanguageService, FindsTheResourcesBesideItsLibrary) {
  Settings settings;
  settings.Set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(TextOf(Module()), u"Unkomprimiert");
  settings.Set("LANG", "C");
  EXPECT_EQ(TextOf(Module()), u"Uncompressed");
}

}  // namespace
