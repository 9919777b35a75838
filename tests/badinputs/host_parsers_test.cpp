// Bad inputs of the hosts' own parsers of untrusted bytes: ctconv's header
// view and PNM reader, and the host library's header diagnosis. Every input
// their fuzzers ever failed on joins this table with what it must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cthost/header_diagnosis.h"
#include "tests/support/ct_builder.h"
#include "tools/ctconv/ct/ct_header_view.h"

namespace {

std::vector<uint8_t> Header(const char* pszLines, const char* pszPixels, uint8_t nSeparations,
                            uint8_t byMask, uint8_t byScan) {
  CTFILESPEC spec;
  spec.nSeparations = nSeparations;
  spec.bySeparationMask = byMask;
  spec.byScanDirection = byScan;
  std::vector<uint8_t> header = BuildCtHeader(spec);
  std::memcpy(header.data() + 1056, pszLines, 12);
  std::memcpy(header.data() + 1068, pszPixels, 12);
  return header;
}

struct HEADERCASE {
  const char* pszName;
  std::vector<uint8_t> header;
  int64_t cbExpected;         // the length both hosts expect; -1 none
  const char* pszDiagnosis;  // part of the host library's sentence
};

TEST(HostParserBadInputs, HeadersGiveTheirLengthAndDiagnosis) {
  const HEADERCASE cases[] = {
      // 2^31 x 2^31 x 3 bytes of lines: beyond 63 bits (the host library
      // multiplied without a check).
      {"lines and pixels 2^31 - 1, three separations",
       Header("+02147483647", "+02147483647", 3, 7, 0), -1, "more than the filter can address"},
      // The filter's measure of the host row overflowed for this one.
      {"grey by columns, line count 2^31 - 1", Header("+02147483647", "+00000000005", 1, 8, 4),
       2048 + 2147483647LL * 6, "more than the filter can address"},
  };
  for (const HEADERCASE& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(ExpectedCtFileSize(c.header.data()), c.cbExpected);
    CTHEADERVIEW view;
    ASSERT_TRUE(ReadHeaderView(c.header.data(), c.header.size(), &view));
    EXPECT_EQ(ExpectedCtFileSize(view), c.cbExpected);
    EXPECT_NE(DiagnoseCtHeader(c.header.data()).find(c.pszDiagnosis), std::string::npos)
        << DiagnoseCtHeader(c.header.data());
  }
}

}  // namespace
