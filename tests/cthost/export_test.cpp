// Export through the C interface, and round trips back through the import.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cthost/cthost_fixture.h"

namespace {

ROWS PatternRows(int32_t nWidth, int32_t nHeight, int nDepth) {
  ROWS rows;
  rows.nWidth = nWidth;
  rows.nHeight = nHeight;
  rows.nDepth = nDepth;
  rows.bytes.resize(rows.RowBytes() * nHeight);
  for (size_t i = 0; i < rows.bytes.size(); ++i) rows.bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return rows;
}

TEST(CtHostExport, StreamRoundTripsAtEachDepthAndWidthParity) {
  HOSTPTR host = MakeHost();
  for (int nDepth : {8, 32}) {
    for (int32_t nWidth : {1, 2, 7, 8}) {
      const ROWS rows = PatternRows(nWidth, 5, nDepth);
      CTHOST_EXPORT request{};
      request.nWidth = nWidth;
      request.nHeight = 5;
      request.nDepth = nDepth;
      request.pszName = "round trip";
      std::vector<uint8_t> file;
      ASSERT_EQ(ExportToBytes(host.get(), request, rows, &file), CTHOST_OK) << CtHostErrorMessage(host.get());
      ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK) << CtHostErrorMessage(host.get());
      CTHOST_IMPORT importRequest{};
      importRequest.nDepth = nDepth;
      const COLLECTED got = CollectImport(host.get(), importRequest);
      ASSERT_EQ(got.nCode, CTHOST_OK);
      EXPECT_EQ(got.rows, rows) << "depth " << nDepth << " width " << nWidth;
      CTHOST_INFO info{};
      ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
      EXPECT_STREQ(info.szName, "round trip");
      EXPECT_DOUBLE_EQ(info.dXPixelsPerInch, 72.0);
      CtHostCloseFile(host.get());
    }
  }
}

TEST(CtHostExport, SamplesRoundTripByteForByte) {
  HOSTPTR host = MakeHost();
  for (const char* pszSample : {"chart.ct", "wedge.ct"}) {
    const std::vector<uint8_t> file = ReadWholeFile(SamplePath(pszSample));
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    CTHOST_INFO info{};
    ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
    const COLLECTED got = CollectImport(host.get(), CTHOST_IMPORT{});
    ASSERT_EQ(got.nCode, CTHOST_OK);
    CTHOST_EXPORT request{};
    request.nWidth = info.nWidth;
    request.nHeight = info.nHeight;
    request.nDepth = info.nBitsPerPixel;
    request.nXResolution = info.nXResolution;
    request.nYResolution = info.nYResolution;
    request.pszName = info.szName;
    std::vector<uint8_t> written;
    ASSERT_EQ(ExportToBytes(host.get(), request, got.rows, &written), CTHOST_OK);
    // Byte for byte but the two physical sizes: the resolution passes
    // through whole pixels per 1000 metres, so their last digits may move.
    ASSERT_EQ(written.size(), file.size()) << pszSample;
    for (int nField : {1028, 1042}) {
      const double dWritten = std::atof(std::string(written.begin() + nField, written.begin() + nField + 14).c_str());
      const double dRead = std::atof(std::string(file.begin() + nField, file.begin() + nField + 14).c_str());
      EXPECT_NEAR(dWritten, dRead, dRead * 1e-6) << pszSample << " field at " << nField;
      std::copy(file.begin() + nField, file.begin() + nField + 14, written.begin() + nField);
    }
    EXPECT_TRUE(written == file) << pszSample;
  }
}

}  // namespace
