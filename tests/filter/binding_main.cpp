// The binding of the resource module, in a process of its own so that its
// first FilterEntry call is this test's; through the shipped shared library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/filter/filter_cases.h"
#include "tests/support/test_platform.h"

namespace {

namespace fs = std::filesystem;

fs::path MakeResourceDir(const char* pszText) {
  fs::path root = MakeTestDirectory("ctfilter_binding");
  if (pszText != nullptr) {
    fs::create_directories(root / "en");
    WriteStringModule(root / "en" / "ZOZIdor.dll", 28736, pszText);
  }
  return root;
}

TEST(Binding, RetriesUntilTheModuleIsThereThenKeepsIt) {
  fs::path empty = MakeResourceDir(nullptr);
  fs::path first = MakeResourceDir("first");
  fs::path second = MakeResourceDir("second");
  SetTestEnvironment("LC_ALL", "C");
  SetTestEnvironment("ZEFUTL_RESOURCE_DIR", empty.string().c_str());

  // No module: every call fails, whatever its command, and touches nothing.
  for (int nCommand : {FLTCMD_OPEN, FLTCMD_IMPORT, FLTCMD_EXPORT, FLTCMD_CLOSE, 0, 4, 11, -1}) {
    SCOPED_TRACE(nCommand);
    FakeHost host;
    host.input = BuildCtFile(GreySpec());
    host.block.nError = 42;
    std::vector<uint8_t> before = BlockBytes(host.block);
    EXPECT_EQ(host.Run(nCommand), 0);
    EXPECT_EQ(BlockBytes(host.block), before);
    EXPECT_TRUE(host.calls.empty());
  }

  // The first call that finds the module binds it and runs.
  SetTestEnvironment("ZEFUTL_RESOURCE_DIR", first.string().c_str());
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  EXPECT_EQ(host.Run(FLTCMD_OPEN), 1);
  EXPECT_EQ(host.CompressionText(), u"first");
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);

  // Bound for good: the service is not asked again.
  for (const fs::path& directory : {second, empty}) {
    SetTestEnvironment("ZEFUTL_RESOURCE_DIR", directory.string().c_str());
    FakeHost later;
    later.input = BuildCtFile(GreySpec());
    EXPECT_EQ(later.Run(FLTCMD_OPEN), 1);
    EXPECT_EQ(later.CompressionText(), u"first");
    EXPECT_EQ(later.Run(FLTCMD_CLOSE), 1);
  }
  // Windows keeps a module that is still loaded, as the bound one is, until the process ends.
  std::error_code error;
  for (const fs::path& directory : {empty, first, second}) fs::remove_all(directory, error);
}

}  // namespace
