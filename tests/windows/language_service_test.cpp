// The language service on Windows. The UI language is the user's and cannot
// be changed inside a process, so the choice of language is tested on the
// mapping itself and the service is expected to follow whatever it is.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/zefutl/module_languages_windows.h"
#include "host/zefutl/zefutl.h"
#include "platform/winapi.h"
#include "tests/support/test_platform.h"

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kEnglishText = L"Uncompressed";
constexpr const wchar_t* kGermanText = L"Unkomprimiert";

bool UserLanguageIsGerman() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN; }

// The modules the build placed beside the test programs and ZefUtl.dll.
fs::path BuiltResources() {
  wchar_t szPath[MAX_PATH];
  DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
  return fs::path(std::wstring(szPath, cch)).parent_path() / L"resources";
}

// ZEFUTL_RESOURCE_DIR for one test; cleared afterwards.
class ResourceSetting {
 public:
  explicit ResourceSetting(const std::wstring& value) {
    SetEnvironmentVariableW(L"ZEFUTL_RESOURCE_DIR", value.c_str());
  }
  ~ResourceSetting() { SetEnvironmentVariableW(L"ZEFUTL_RESOURCE_DIR", nullptr); }
};

// A resource directory of our own, new for the test:
// <root>\<language>\ZOZIdor.dll, copied from the built modules.
class ResourceDir {
 public:
  ResourceDir() : root(MakeTestDirectory("zefutl_resources")) {}
  ~ResourceDir() {
    std::error_code error;  // a module still loaded stays until the process ends
    fs::remove_all(root, error);
  }
  // The module of language `from` placed as language `as`.
  void Add(const wchar_t* pszAs, const wchar_t* pszFrom) {
    fs::create_directories(root / pszAs);
    fs::copy_file(BuiltResources() / pszFrom / L"ZOZIdor.dll", root / pszAs / L"ZOZIdor.dll");
  }
  fs::path root;
};

std::wstring TextOf(HMODULE hModule) {
  if (hModule == nullptr) return L"(none)";
  WCHAR szText[260];
  int cch = LoadStringW(hModule, 28736, szText, 260);
  return std::wstring(szText, static_cast<size_t>(cch));
}

HMODULE Module(const WCHAR* pszName = L"ZOZIdor.dll") {
  return VODO_DUZerariru::GetInst().GetResourceModule(pszName);
}

TEST(WindowsLanguageService, GermanForGermanUiLanguagesElseEnglish) {
  const struct {
    LANGID wLanguage;
    const wchar_t* pszFirst;
  } cases[] = {
      {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"de"},
      {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_AUSTRIAN), L"de"},
      {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN_SWISS), L"de"},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"en"},
      {MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), L"en"},
      {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), L"en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wLanguage);
    const wchar_t* const* ppszLanguages = ModuleLanguagesFor(c.wLanguage);
    EXPECT_STREQ(ppszLanguages[0], c.pszFirst);
    // English is always the last resort.
    int n = 0;
    while (ppszLanguages[n] != nullptr) ++n;
    EXPECT_STREQ(ppszLanguages[n - 1], L"en");
  }
}

TEST(WindowsLanguageService, FindsTheResourcesBesideItsLibrary) {
  EXPECT_EQ(TextOf(Module()), UserLanguageIsGerman() ? kGermanText : kEnglishText);
}

TEST(WindowsLanguageService, FallsBackToEnglishAndElseGivesNull) {
  ResourceDir both;
  both.Add(L"en", L"en");
  both.Add(L"de", L"de");
  ResourceDir englishOnly;
  englishOnly.Add(L"en", L"en");
  ResourceDir germanOnly;
  germanOnly.Add(L"de", L"de");
  ResourceDir empty;
  {
    ResourceSetting setting(both.root.wstring());
    EXPECT_EQ(TextOf(Module()), UserLanguageIsGerman() ? kGermanText : kEnglishText);
  }
  {
    ResourceSetting setting(englishOnly.root.wstring());
    EXPECT_EQ(TextOf(Module()), kEnglishText);
  }
  {
    ResourceSetting setting(germanOnly.root.wstring());
    EXPECT_EQ(Module() == nullptr, !UserLanguageIsGerman());
  }
  {
    ResourceSetting setting(empty.root.wstring());
    EXPECT_EQ(Module(), nullptr);
  }
}

TEST(WindowsLanguageService, LoadsPlainNamesAsDataFromKnownDirectoriesOnly) {
  ResourceDir resources;
  resources.Add(L"en", L"en");
  resources.Add(L"de", L"de");
  ResourceSetting setting(resources.root.wstring());
  HMODULE hFirst = Module();
  ASSERT_NE(hFirst, nullptr);
  EXPECT_EQ(Module(), hFirst);  // loaded once, kept
  // A data-file image is not a loaded module: none of its code could run.
  EXPECT_EQ(GetModuleHandleW(L"ZOZIdor.dll"), nullptr);
  for (const WCHAR* pszName : {L"..\\en\\ZOZIdor.dll", L"en\\ZOZIdor.dll", L"en/ZOZIdor.dll",
                               L"C:ZOZIdor.dll", L"..", L".", L""}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(pszName)));
    EXPECT_EQ(Module(pszName), nullptr);
  }
  EXPECT_EQ(Module(nullptr), nullptr);
}

TEST(WindowsLanguageService, NeverLooksInTheCurrentDirectory) {
  // A module in the current directory, both directly and under a language.
  ResourceDir decoy;
  decoy.Add(L"en", L"en");
  fs::copy_file(decoy.root / L"en" / L"ZOZIdor.dll", decoy.root / L"ZOZIdor.dll");
  ResourceDir empty;
  fs::path previous = fs::current_path();
  fs::current_path(decoy.root);
  for (const wchar_t* pszSetting : {L".", L"en\\..", L"\\", empty.root.c_str()}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(pszSetting)));
    ResourceSetting setting(pszSetting);
    EXPECT_EQ(Module(), nullptr);
  }
  fs::current_path(previous);
}

}  // namespace
#endif
