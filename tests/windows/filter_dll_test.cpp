// The filter DLL as a Windows host loads it: by full path, FilterEntry found
// by its plain name, the loader's notifications answered, unloaded again.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"

namespace {

typedef int (*FILTERENTRYPROC)(int nCommand, FLTCLIPDATA* pData);

std::wstring BesideThisProgram(const wchar_t* pszName) {
  wchar_t szPath[MAX_PATH];
  DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
  std::wstring path(szPath, cch);
  return path.substr(0, path.find_last_of(L'\\') + 1) + pszName;
}

TEST(FilterDll, LoadsRunsAndUnloadsAsAHostDrivesIt) {
  // The host's libraries come from the DLL's own directory, as a host installs them.
  HMODULE hFilter = LoadLibraryExW(BesideThisProgram(L"ctfilter.dll").c_str(), nullptr,
                                   LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(hFilter, nullptr) << "LoadLibraryExW failed: " << GetLastError();
  auto pfnFilterEntry = reinterpret_cast<FILTERENTRYPROC>(
      reinterpret_cast<void*>(GetProcAddress(hFilter, "FilterEntry")));
  ASSERT_NE(pfnFilterEntry, nullptr);

  // Threads that start and end while it is loaded reach its DllMain too.
  std::thread([] {}).join();

  CTFILESPEC spec;
  spec.nPixelsPerLine = 5;
  spec.nLines = 3;
  FakeHost host;
  host.input = BuildCtFile(spec);
  ASSERT_EQ(pfnFilterEntry(FLTCMD_OPEN, &host.block), 1);
  EXPECT_EQ(host.block.nWidth, 5);
  EXPECT_EQ(host.block.nHeight, 3);
  EXPECT_EQ(host.block.nBitsPerPixel, 8);
  // From resources\<language>\ZOZIdor.dll beside the host's libraries.
  EXPECT_FALSE(host.CompressionText().empty());
  ASSERT_EQ(pfnFilterEntry(FLTCMD_IMPORT, &host.block), 1);
  EXPECT_EQ(host.rows.size(), 3u);
  EXPECT_EQ(pfnFilterEntry(FLTCMD_CLOSE, &host.block), 1);
  EXPECT_EQ(host.block.pPalette, nullptr);
  EXPECT_EQ(host.block.pFilterData, nullptr);

  EXPECT_NE(FreeLibrary(hFilter), 0);
}

}  // namespace
#endif
