// Opening from each source, and the description of what was opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/cthost/cthost_fixture.h"

namespace {

// A stream over bytes in memory, with faults that can be switched on.
struct MEMSTREAM {
  // Borrowed: the vector must outlive the stream.
  const std::vector<uint8_t>* pBytes = nullptr;
  // Shared by the callbacks: a read starts here and moves it on, a seek sets it.
  int64_t nPosition = 0;
  int64_t nFailReadsFrom = -1;  // a read starting at or past this offset fails
  bool bFailSeek = false;
  bool bKnownSize = true;
  int nSeeks = 0;
};

// Returns the bytes delivered, 0 at the end and -1 for a failure. A short count is not an error,
// so the caller has to ask again for the rest.
int64_t StreamRead(void* pUser, void* pBuffer, int64_t cbWanted) {
  MEMSTREAM* p = static_cast<MEMSTREAM*>(pUser);
  // Goes by the end of the range asked for, not by what is left in the stream: with a limit of
  // 2048, a read of 2048 bytes from 0 passes and one of 2049 fails. A negative limit turns the
  // fault off.
  if (p->nFailReadsFrom >= 0 && p->nPosition + cbWanted > p->nFailReadsFrom) return -1;
  const int64_t cbSize = static_cast<int64_t>(p->pBytes->size());
  // At most 1000 bytes a call: the library must loop.
  int64_t cb = std::min<int64_t>({cbWanted, cbSize - p->nPosition, 1000});
  // After a seek past the end the remainder is negative; it is reported as the end of the input.
  if (cb < 0) cb = 0;
  std::memcpy(pBuffer, p->pBytes->data() + p->nPosition, static_cast<size_t>(cb));
  p->nPosition += cb;
  return cb;
}

int StreamSeek(void* pUser, int64_t nOffset) {
  MEMSTREAM* p = static_cast<MEMSTREAM*>(pUser);
  // Counted before the fault is looked at, so failed seeks are included.
  ++p->nSeeks;
  if (p->bFailSeek) return 0;
  // The offset counts from the start of the stream, not from the current position.
  p->nPosition = nOffset;
  return 1;
}

int64_t StreamSize(void* pUser) {
  MEMSTREAM* p = static_cast<MEMSTREAM*>(pUser);
  // -1 tells the library that the size is not known.
  return p->bKnownSize ? static_cast<int64_t>(p->pBytes->size()) : -1;
}

// The result holds the pointer that each callback gets back, so the MEMSTREAM must live as long as
// the stream is in use.
CTHOST_STREAM MakeStream(MEMSTREAM* p) { return CTHOST_STREAM{p, StreamRead, StreamSeek, StreamSize}; }

TEST(CtHostOpen, DescribesTheSampleChart) {
  HOSTPTR host = MakeHost();
  ASSERT_EQ(CtHostOpenPath(host.get(), SamplePath("chart.ct").c_str()), CTHOST_OK) << CtHostErrorMessage(host.get());
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
  EXPECT_EQ(info.nWidth, 45);
  EXPECT_EQ(info.nHeight, 30);
  EXPECT_EQ(info.nDepth, 32);
  EXPECT_EQ(info.nSeparations, 4);
  EXPECT_EQ(info.nSeparationMask, 15);
  EXPECT_EQ(info.nScanDirection, 0);
  EXPECT_EQ(info.nLines, 30);
  EXPECT_EQ(info.nPixelsPerLine, 45);
  EXPECT_EQ(info.cbFile, info.cbExpected);
  // A line of 45 pixels is stored in 46 bytes per separation, padded to an even length: 2048 +
  // 5520 = 7568 bytes.
  EXPECT_EQ(info.cbExpected, 2048 + 30 * 4 * 46);
  EXPECT_STRNE(info.szCompression, "");
  std::vector<uint8_t> header(CTHOST_HEADER_SIZE);
  ASSERT_EQ(CtHostGetHeader(host.get(), header.data()), CTHOST_OK);
  const std::vector<uint8_t> file = ReadWholeFile(SamplePath("chart.ct"));
  // The header is handed out exactly as stored, all 2048 bytes of it.
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
  // After successful calls the handle holds no error and an empty message, not a null one.
  EXPECT_EQ(CtHostErrorCode(host.get()), CTHOST_OK);
  EXPECT_STREQ(CtHostErrorMessage(host.get()), "");
}

TEST(CtHostOpen, DescribesSizesAndResolutionAlongTheImageAxes) {
  // 254 mm down the stored lines, 127 mm along them: 100 and 10 lines per inch... as built.
  for (uint8_t byScan : {0, 4}) {
    // 100 lines over 10 inches and 20 pixels over 2 inches both give 10 per inch, so the
    // resolution is the same on either axis and only the sizes show whether the axes were swapped.
    CTFILESPEC spec;
    spec.nPixelsPerLine = 20;
    spec.nLines = 100;
    spec.byScanDirection = byScan;
    spec.byUnits = 1;
    spec.heightField = "+.10000000E+02";  // inches along the line count
    spec.widthField = "+.20000000E+01";   // inches along a line
    spec.name = "Name";
    const std::vector<uint8_t> file = BuildCtFile(spec);
    HOSTPTR host = MakeHost();
    ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
    CTHOST_INFO info{};
    ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
    // In direction 4 each stored line is an image column. The line count becomes the width, and
    // the two physical sizes change places with it.
    const bool bColumns = byScan == 4;
    EXPECT_EQ(info.nWidth, bColumns ? 100 : 20);
    EXPECT_EQ(info.nHeight, bColumns ? 20 : 100);
    EXPECT_EQ(info.nUnits, CTHOST_UNITS_INCH);
    EXPECT_EQ(info.bPhysicalValid, 1);
    EXPECT_DOUBLE_EQ(info.dPhysicalWidth, bColumns ? 10.0 : 2.0);
    EXPECT_DOUBLE_EQ(info.dPhysicalHeight, bColumns ? 2.0 : 10.0);
    EXPECT_DOUBLE_EQ(info.dXPixelsPerInch, 10.0);
    EXPECT_DOUBLE_EQ(info.dYPixelsPerInch, 10.0);
    EXPECT_STREQ(info.szName, "Name");
  }
}

// What "ctconv info" shows of a size that does not read: the fields' own text.
TEST(CtHostOpen, GivesTheSizeFieldsAsStored) {
  std::vector<uint8_t> file = MakeCtFile(4, 3, 15);
  // The rest of the array is zero. The x after the first zero must not show up in the text that is
  // returned.
  const char kWidth[14] = {'1', '0', ' ', 'm', 'm', 0, 'x'};  // up to the first zero
  std::memcpy(file.data() + 1042, kWidth, sizeof kWidth);
  // Copies the 14 characters without the literal's closing zero, which would otherwise land on
  // byte 1042, the first of the width field.
  std::memcpy(file.data() + 1028, "+.25400000E+03", 14);  // all 14 bytes, no zero
  HOSTPTR host = MakeHost();
  // A size that does not read is no reason to refuse the file; it only clears the flags checked
  // below.
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK) << CtHostErrorMessage(host.get());
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
  EXPECT_STREQ(info.szWidthField, "10 mm");
  EXPECT_EQ(info.bWidthFieldValid, 0);
  // All 14 bytes are text, so the info has to add the closing zero itself.
  EXPECT_STREQ(info.szHeightField, "+.25400000E+03");
  EXPECT_EQ(info.bHeightFieldValid, 1);
  // One unreadable field is enough to make the physical size invalid, even though the height reads
  // well.
  EXPECT_EQ(info.bPhysicalValid, 0);
}

TEST(CtHostOpen, EverySourceGivesTheSameRows) {
  for (const char* pszSample : {"chart.ct", "chart-transposed.ct", "wedge.ct"}) {
    const std::vector<uint8_t> file = ReadWholeFile(SamplePath(pszSample));
    ASSERT_FALSE(file.empty());
    // Byte 1025 is the separation count: a single one imports as 8-bit grey, the others as 32-bit.
    const int nDepth = file[1025] == 1 ? 8 : 32;
    const ROWS expected = DecodeCtRows(file, nDepth);
    // Source 0 is a path, 1 is memory and 2 is the callback stream. Each gets its own host, so
    // nothing carries over from one to the next.
    for (int nSource = 0; nSource < 3; ++nSource) {
      HOSTPTR host = MakeHost();
      // Stays in scope until the import is done, because reading may go on after the open returns.
      MEMSTREAM stream{&file};
      const CTHOST_STREAM callbacks = MakeStream(&stream);
      const int nCode = nSource == 0   ? CtHostOpenPath(host.get(), SamplePath(pszSample).c_str())
                        : nSource == 1 ? CtHostOpenMemory(host.get(), file.data(), file.size())
                                       : CtHostOpenStream(host.get(), &callbacks);
      ASSERT_EQ(nCode, CTHOST_OK) << pszSample << " source " << nSource << ": " << CtHostErrorMessage(host.get());
      const COLLECTED got = CollectImport(host.get(), CTHOST_IMPORT{});
      ASSERT_EQ(got.nCode, CTHOST_OK) << pszSample << " source " << nSource << ": " << CtHostErrorMessage(host.get());
      EXPECT_EQ(got.rows, expected) << pszSample << " source " << nSource;
    }
  }
}

TEST(CtHostOpen, StateAndArgumentsAreChecked) {
  HOSTPTR host = MakeHost();
  CTHOST_INFO info{};
  EXPECT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_ERR_STATE);
  uint8_t header[CTHOST_HEADER_SIZE];
  EXPECT_EQ(CtHostGetHeader(host.get(), header), CTHOST_ERR_STATE);
  // No file is open either, but the missing request is reported first: arguments are checked
  // before state.
  EXPECT_EQ(CtHostImport(host.get(), nullptr, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  CTHOST_IMPORT request{};
  uint8_t byPixel = 0;
  // The arguments are all usable here, so the missing file is what gets reported.
  EXPECT_EQ(CtHostImportToBuffer(host.get(), &request, &byPixel, 1), CTHOST_ERR_STATE);
  EXPECT_EQ(CtHostOpenPath(host.get(), nullptr), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostOpenStream(host.get(), nullptr), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(CtHostOpenPath(nullptr, "x"), CTHOST_ERR_ARGUMENT);
  // Left by the null stream above. The call with a null host has no handle to record its error in.
  EXPECT_EQ(CtHostErrorCode(host.get()), CTHOST_ERR_ARGUMENT);
  EXPECT_STRNE(CtHostErrorMessage(host.get()), "");
  EXPECT_EQ(CtHostOpenPath(host.get(), ScratchPath("does-not-exist.ct").c_str()), CTHOST_ERR_OPEN);
  // Closing with nothing open, and closing or destroying a null handle, must do nothing.
  CtHostCloseFile(host.get());
  CtHostCloseFile(nullptr);
  CtHostDestroy(nullptr);
}

TEST(CtHostOpen, LoadFilterSaysAtOnceWhetherTheFilterIsThere) {
  HOSTPTR host = MakeHost();
  EXPECT_EQ(CtHostLoadFilter(host.get()), CTHOST_OK);
  EXPECT_STREQ(CtHostErrorMessage(host.get()), "");
  // Creating a host succeeds even when the library file does not exist; the failure shows only
  // when the filter is loaded.
  HOSTPTR missing = MakeHost(ScratchPath("no-such-filter.so").c_str());
  EXPECT_EQ(CtHostLoadFilter(missing.get()), CTHOST_ERR_NOFILTER);
  EXPECT_NE(std::string(CtHostErrorMessage(missing.get())).find("cannot be loaded"), std::string::npos);
  // Every later call that needs the filter fails the same way.
  EXPECT_EQ(CtHostOpenMemory(missing.get(), "x", 1), CTHOST_ERR_NOFILTER);
  EXPECT_EQ(CtHostLoadFilter(nullptr), CTHOST_ERR_ARGUMENT);
}

TEST(CtHostOpen, LooksLikeCtNeedsTheMark) {
  // The smallest input that can hold the mark, which takes bytes 80 and 81.
  std::vector<uint8_t> bytes(82, 0);
  EXPECT_EQ(CtHostLooksLikeCt(bytes.data(), bytes.size()), 0);
  bytes[80] = 'C';
  bytes[81] = 'T';
  EXPECT_EQ(CtHostLooksLikeCt(bytes.data(), bytes.size()), 1);
  // The T is in the buffer but outside the given length, so it must not count.
  EXPECT_EQ(CtHostLooksLikeCt(bytes.data(), 81), 0);
  // A null pointer gives 0 even with a length that would be long enough.
  EXPECT_EQ(CtHostLooksLikeCt(nullptr, 100), 0);
}

}  // namespace
