// The compression-type text under the language and resources that the test's
// environment chooses, in a process of its own since the module binds once.
// The one argument is the expected text in UTF-8; empty for none.
#include <gtest/gtest.h>

#include <string>

#include "tests/filter/filter_cases.h"

namespace {

std::u16string g_expected;

std::u16string FromUtf8(const std::string& text) {
  std::u16string units;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int nMore = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t nPoint = nMore == 0 ? c : c & (0x3F >> nMore);
    for (int k = 1; k <= nMore && i + k < text.size(); ++k) nPoint = (nPoint << 6) | (text[i + k] & 0x3F);
    i += static_cast<size_t>(nMore) + 1;
    if (nPoint >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((nPoint - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((nPoint - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(nPoint));
    }
  }
  return units;
}

TEST(CompressionText, IsSetOnOpenAndClearedOnClose) {
  FakeHost host;
  host.input = BuildCtFile(GreySpec());
  ASSERT_EQ(host.Run(FLTCMD_OPEN), 1);
  EXPECT_NE(host.block.dwFlags & FLTF_OPENED, 0u);
  EXPECT_EQ(host.CompressionText(), g_expected);
  EXPECT_EQ(host.block.GetCompressionType() == nullptr, g_expected.empty());
  EXPECT_EQ(host.Run(FLTCMD_CLOSE), 1);
  EXPECT_EQ(host.block.GetCompressionType(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s EXPECTED-TEXT\n", argv[0]);
    return 2;
  }
  g_expected = FromUtf8(argv[1]);
  return RUN_ALL_TESTS();
}
