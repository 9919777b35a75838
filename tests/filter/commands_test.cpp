/*
 * Checks the filter's commands that move no image data, the block's handling of its compression
 * text, and the answers of DllMain. The resource settings are made before the first test, since
 * the first FilterEntry call binds the module and later changes would come too late. The close
 * tests pair an allocation count with the block's pointers, so both a leak and a stale pointer are
 * caught.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "filter/dllmain.h"
#include "tests/filter/filter_cases.h"
#include "tests/support/test_platform.h"
#include "tests/support/fake_memory.h"

namespace {

// Every test of this program sees the English module beside the libraries.
class EnglishResources : public testing::Environment {
 public:
  void SetUp() override {
    SetTestEnvironment("LC_ALL", "C");
    SetTestEnvironment("ZEFUTL_RESOURCE_DIR", nullptr);
  }
};
// Registered during static initialisation, ahead of the test run. GoogleTest owns the object and
// deletes it, so nothing here may.
testing::Environment* const g_pEnglish = testing::AddGlobalTestEnvironment(new EnglishResources);

TEST(FilterEntry, CommandsWithoutWorkLeaveTheBlockAlone) {
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  ASSERT_EQ(host.Run(FLTCMD_CLOSE), 1);  // binds the module
  // A leftover error code must neither be cleared nor turn the result into 0.
  host.block.nError = 123;
  host.block.dwFlags = FLTF_SCALED_PLACE;
  std::vector<uint8_t> before = BlockBytes(host.block);
  for (int nCommand : {0, 4, 5, 7, 8, 9, 10, 11, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(nCommand);
    EXPECT_EQ(host.Run(nCommand), 1);
    EXPECT_EQ(BlockBytes(host.block), before);
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST(FilterEntry, CloseReleasesWhatTheOpenAttached) {
  ResetAllocationCounts();
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  ASSERT_EQ(host.Run(FLTCMD_OPEN), 1);
  ASSERT_NE(host.block.GetCompressionType(), nullptr);
  ASSERT_NE(host.block.pPalette, nullptr);
  ASSERT_NE(host.block.pFilterData, nullptr);
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  // Close nulls the pointers besides freeing the memory, which is what lets a second close find
  // nothing to free.
  EXPECT_EQ(host.block.GetCompressionType(), nullptr);
  EXPECT_EQ(host.block.pPalette, nullptr);
  EXPECT_EQ(host.block.pFilterData, nullptr);
  EXPECT_EQ(BlocksHeld(), 0);
  // Harmless again, and on a block that never held anything.
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  FakeHost empty;
  EXPECT_EQ(empty.Run(FLTCMD_CLOSE), 1);
  EXPECT_EQ(BlocksHeld(), 0);
  EXPECT_TRUE(host.calls.size() == 1 && empty.calls.empty());  // the header read only
}

TEST(FilterEntry, CloseReleasesAnExportPalette) {
  ResetAllocationCounts();
  FakeHost host;
  // This palette comes from the host side, with no open before it; close must free it all the
  // same.
  host.SetGreyPalette();
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  EXPECT_EQ(host.block.pPalette, nullptr);
  EXPECT_EQ(BlocksHeld(), 0);
}

// The host library keeps its own copy, also when handed the text it holds.
TEST(HostLibrary, CompressionTextIsItsOwnCopy) {
  FLTCLIPDATA block{};
  std::basic_string<WCHAR> text = FLT_WIDE("Uncompressed");
  block.SetCompressionType(text.c_str());
  text[0] = 'X';
  EXPECT_EQ(std::basic_string<WCHAR>(block.GetCompressionType()), FLT_WIDE("Uncompressed"));
  // Passes the block its own pointer: a setter that freed the old text before copying would read
  // released memory.
  block.SetCompressionType(block.GetCompressionType());
  EXPECT_EQ(std::basic_string<WCHAR>(block.GetCompressionType()), FLT_WIDE("Uncompressed"));
  block.SetCompressionType(nullptr);
  EXPECT_EQ(block.GetCompressionType(), nullptr);
}

TEST(DllMain, AnswersTheFourNotifications) {
  // The four reasons have the values 0 to 3. 4 is the first one past them, and 0xFFFFFFFF would
  // slip through a signed upper-limit check as -1.
  const struct {
    DWORD dwReason;
    BOOL bResult;
  } cases[] = {{DLL_PROCESS_DETACH, 1}, {DLL_PROCESS_ATTACH, 1}, {DLL_THREAD_ATTACH, 1},
               {DLL_THREAD_DETACH, 1},  {4, 0},                  {0xFFFFFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(DllMain(nullptr, c.dwReason, nullptr), c.bResult) << c.dwReason;
}

}  // namespace
