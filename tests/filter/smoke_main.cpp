// The shipped shared library, driven as a host drives it: open, import and
// close a CT file, then export an image and open what was written.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/filter/filter_cases.h"
#include "tests/support/test_platform.h"

namespace {

TEST(SharedLibrary, OpensImportsAndExports) {
  // The environment must be set before the first command, because the module binds its language
  // and resources once per process and the text check below depends on them.
  SetTestEnvironment("LC_ALL", "C");
  SetTestEnvironment("ZEFUTL_RESOURCE_DIR", nullptr);

  FakeHost host;
  host.input = BuildCtFile(CmykSpec());
  ASSERT_EQ(host.Run(FLTCMD_OPEN), 1);
  EXPECT_EQ(host.block.nWidth, 5);
  EXPECT_EQ(host.block.nHeight, 3);
  EXPECT_EQ(host.block.nBitsPerPixel, 32);
  EXPECT_EQ(host.CompressionText(), u"Uncompressed");
  ASSERT_EQ(host.Run(FLTCMD_IMPORT), 1);
  EXPECT_EQ(host.rows.size(), 3u);
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  EXPECT_EQ(host.block.pFilterData, nullptr);

  FakeHost exporter;
  exporter.block.nWidth = 5;
  exporter.block.nHeight = 3;
  exporter.block.nBitsPerPixel = 32;
  exporter.block.nXResolution = exporter.block.nYResolution = 2834645;
  // Three rows of 20 bytes each: 5 pixels at 32 bits are 5 * 4 = 20 bytes.
  exporter.hostRows.assign(3, std::vector<uint8_t>(20, 0x30));
  ASSERT_EQ(exporter.Run(FLTCMD_EXPORT), 1);
  EXPECT_EQ(exporter.Run(FLTCMD_CLOSE), 1);

  FakeHost reader;
  // The exported bytes go to a fresh host, so size and pixels can only come from the file itself,
  // not from fields the exporter had set.
  reader.input = exporter.output;
  ASSERT_EQ(reader.Run(FLTCMD_OPEN), 1);
  EXPECT_EQ(reader.block.nWidth, 5);
  EXPECT_EQ(reader.block.nHeight, 3);
  ASSERT_EQ(reader.Run(FLTCMD_IMPORT), 1);
  // This has to stop the test on a mismatch, since rows[0] is indexed next.
  ASSERT_EQ(reader.rows.size(), 3u);
  EXPECT_EQ(reader.rows[0].pixels, std::vector<uint8_t>(20, 0x30));
  EXPECT_EQ(reader.Run(FLTCMD_CLOSE), 1);
}

}  // namespace
