// Export through the C interface, and round trips back through the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/cthost/cthost_fixture.h"

namespace {

// Exports made-up pixel rows and sample files, then opens and imports the result to compare it
// with what went in. Most tests run from a request and its rows through ExportToBytes,
// CtHostOpenMemory and CollectImport. Export to a path takes its rows from GiveRows instead, which
// can refuse one to make the export fail midway, and the scratch folder is then searched for
// leftovers. The last test checks the resolution conversions alone.
ROWS PatternRows(int32_t nWidth, int32_t nHeight, int nDepth) {
  ROWS rows;
  rows.nWidth = nWidth;
  rows.nHeight = nHeight;
  rows.nDepth = nDepth;
  // The row size depends on width and depth, so those are set before this.
  rows.bytes.resize(rows.RowBytes() * nHeight);
  // Byte 1 is 37, byte 6 is 222 and byte 7 is 259 + 1 = 260, stored as 4. The slow second term
  // keeps the pattern from repeating every 256 bytes, so swapped or shifted rows show up.
  for (size_t i = 0; i < rows.bytes.size(); ++i) rows.bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return rows;
}

TEST(CtHostExport, StreamRoundTripsAtEachDepthAndWidthParity) {
  HOSTPTR host = MakeHost();
  for (int nDepth : {8, 32}) {
    // Odd and even widths both matter because a stored line is padded to an even length.
    for (int32_t nWidth : {1, 2, 7, 8}) {
      const ROWS rows = PatternRows(nWidth, 5, nDepth);
      // The resolution stays 0 here, which the export takes as 72 per inch; the check on the info
      // below relies on it.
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
      // Exported again from what it imports, the file is the same byte for byte.
      std::vector<uint8_t> again;
      // The header now states a real resolution where the first request had 0. Passing it back
      // must give the same file as the default did.
      request.nXResolution = info.nXResolution;
      request.nYResolution = info.nYResolution;
      ASSERT_EQ(ExportToBytes(host.get(), request, got.rows, &again), CTHOST_OK);
      EXPECT_TRUE(again == file) << "depth " << nDepth << " width " << nWidth;
      // The bytes belong to this pass of the loop, so the file is closed before they go away.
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
    // A zeroed request imports the whole image at the file's own depth.
    const COLLECTED got = CollectImport(host.get(), CTHOST_IMPORT{});
    ASSERT_EQ(got.nCode, CTHOST_OK);
    CTHOST_EXPORT request{};
    // Everything the export needs is taken from the info, so whatever the info loses would show as
    // a difference in the written file.
    request.nWidth = info.nWidth;
    request.nHeight = info.nHeight;
    request.nDepth = info.nDepth;
    request.nXResolution = info.nXResolution;
    request.nYResolution = info.nYResolution;
    request.pszName = info.szName;
    std::vector<uint8_t> written;
    ASSERT_EQ(ExportToBytes(host.get(), request, got.rows, &written), CTHOST_OK);
    // Byte for byte but the two physical sizes: the resolution passes
    // through whole pixels per 1000 metres, so their last digits may move.
    ASSERT_EQ(written.size(), file.size()) << pszSample;
    // Two neighbouring text fields of 14 bytes each: 1028 + 14 = 1042.
    for (int nField : {1028, 1042}) {
      // The field need not end in a zero, so it is copied to a string first; atof on the raw bytes
      // could run on into the next field.
      const double dWritten = std::atof(std::string(written.begin() + nField, written.begin() + nField + 14).c_str());
      const double dRead = std::atof(std::string(file.begin() + nField, file.begin() + nField + 14).c_str());
      // The tolerance is relative, one millionth: a size of 254 may move by 0.000254.
      EXPECT_NEAR(dWritten, dRead, dRead * 1e-6) << pszSample << " field at " << nField;
      // The original text is put back after its check, so the comparison below covers the rest of
      // the file strictly.
      std::copy(file.begin() + nField, file.begin() + nField + 14, written.begin() + nField);
    }
    EXPECT_TRUE(written == file) << pszSample;
  }
}


// What GiveRows gets as its user pointer. It only points at the rows, which must outlive the
// export.
struct ROWGIVER {
  const ROWS* pRows;
  // Rows count from 0, so -1 refuses none.
  int32_t nRefuseRow = -1;
};

// Row callback for the path export. Returning 0 stops the export, which then reports
// CTHOST_ERR_STOPPED; returning 1 means the row was filled.
int GiveRows(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  const ROWGIVER* p = static_cast<ROWGIVER*>(pUser);
  // A width other than that of the rows is refused too, since the copy below goes by the row size
  // of the source.
  if (nRow == p->nRefuseRow || nWidth != p->pRows->nWidth) return 0;
  std::copy(p->pRows->Row(nRow), p->pRows->Row(nRow) + p->pRows->RowBytes(), pPixels);
  return 1;
}

// Files in the scratch folder other than stem whose names hold it: temporaries left behind.
std::vector<std::string> FilesLike(const std::string& stem) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchPath(""))) {
    const std::string name = entry.path().filename().string();
    // Matches the stem anywhere in the name, so a temporary is found whether it adds a prefix or a
    // suffix. The finished file itself is left out.
    if (name.find(stem) != std::string::npos && name != stem) names.push_back(name);
  }
  return names;
}

// Sets the size and depth only. Name, palette and resolution stay zero, so the export uses its
// defaults for them.
CTHOST_EXPORT RequestFor(const ROWS& rows) {
  CTHOST_EXPORT request{};
  request.nWidth = rows.nWidth;
  request.nHeight = rows.nHeight;
  request.nDepth = rows.nDepth;
  return request;
}

TEST(CtHostExport, ToAPathThroughATemporaryFile) {
  HOSTPTR host = MakeHost();
  const ROWS rows = PatternRows(6, 4, 32);
  const CTHOST_EXPORT request = RequestFor(rows);
  const std::string path = ScratchPath("export-path.ct");
  // A file left by an earlier run would make the first export fail, because it does not ask to
  // replace.
  std::remove(path.c_str());
  std::vector<uint8_t> streamed;
  // The stream export of the same request is the reference for what the path export must write.
  ASSERT_EQ(ExportToBytes(host.get(), request, rows, &streamed), CTHOST_OK);

  ROWGIVER giver{&rows};
  // The last argument says whether an existing file may be replaced: 0 keeps it, 1 replaces it.
  ASSERT_EQ(CtHostExportPath(host.get(), &request, GiveRows, &giver, path.c_str(), 0), CTHOST_OK)
      << CtHostErrorMessage(host.get());
  EXPECT_EQ(ReadWholeFile(path), streamed);

  // An existing file is kept unless replacing is asked for.
  const ROWS other = PatternRows(3, 2, 32);
  const CTHOST_EXPORT otherRequest = RequestFor(other);
  ROWGIVER otherGiver{&other};
  EXPECT_EQ(CtHostExportPath(host.get(), &otherRequest, GiveRows, &otherGiver, path.c_str(), 0), CTHOST_ERR_EXISTS);
  EXPECT_EQ(ReadWholeFile(path), streamed);
  // A failed export leaves the old file and no temporary beside it.
  ROWGIVER refusing{&other, 1};
  // Row 1 is the last of two, so the refusal comes with the export under way. Replacing is allowed
  // here, so only the failure keeps the old file in place.
  EXPECT_EQ(CtHostExportPath(host.get(), &otherRequest, GiveRows, &refusing, path.c_str(), 1), CTHOST_ERR_STOPPED);
  EXPECT_EQ(ReadWholeFile(path), streamed);
  EXPECT_EQ(FilesLike("export-path.ct").size(), 0u);
  ASSERT_EQ(CtHostExportPath(host.get(), &otherRequest, GiveRows, &otherGiver, path.c_str(), 1), CTHOST_OK);
  std::vector<uint8_t> otherStreamed;
  ASSERT_EQ(ExportToBytes(host.get(), otherRequest, other, &otherStreamed), CTHOST_OK);
  EXPECT_EQ(ReadWholeFile(path), otherStreamed);
  EXPECT_EQ(FilesLike("export-path.ct").size(), 0u);

  // A new file that fails leaves nothing at all.
  const std::string fresh = ScratchPath("export-fresh.ct");
  std::remove(fresh.c_str());
  EXPECT_EQ(CtHostExportPath(host.get(), &otherRequest, GiveRows, &refusing, fresh.c_str(), 0), CTHOST_ERR_STOPPED);
  EXPECT_TRUE(ReadWholeFile(fresh).empty());
  EXPECT_EQ(FilesLike("export-fresh.ct").size(), 0u);

  // The folder does not exist, so nothing can be created there. This counts as a write error, not
  // as an error of opening.
  EXPECT_EQ(CtHostExportPath(host.get(), &otherRequest, GiveRows, &otherGiver,
                             ScratchPath("no-such-folder/x.ct").c_str(), 0),
            CTHOST_ERR_WRITE);
  EXPECT_EQ(CtHostExportPath(host.get(), &otherRequest, GiveRows, &otherGiver, nullptr, 0), CTHOST_ERR_ARGUMENT);
}

TEST(CtHostExport, DepthsPalettesAndNames) {
  HOSTPTR host = MakeHost();
  // RGB rows go out as the filter's colour; they come back as RGB.
  const ROWS rgb = PatternRows(5, 3, 24);
  std::vector<uint8_t> file;
  ASSERT_EQ(ExportToBytes(host.get(), RequestFor(rgb), rgb, &file), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_IMPORT asRgb{};
  asRgb.nDepth = 24;
  const COLLECTED back = CollectImport(host.get(), asRgb);
  ASSERT_EQ(back.nCode, CTHOST_OK);
  // Compared with the fixture's decoding of the file and not with the rows sent, because turning
  // RGB into separations and back need not restore each value.
  EXPECT_EQ(back.rows, DecodeCtRows(file, 24));
  // Depth 8 of a colour file: the luma of its RGB.
  CTHOST_IMPORT asGrey{};
  asGrey.nDepth = 8;
  EXPECT_EQ(CollectImport(host.get(), asGrey).rows, DecodeCtRows(file, 8));

  // A grey palette that is not the ramp: rows hold indices, the file holds levels.
  std::vector<uint8_t> palette(768);
  // Entry i holds the level 255 - i in all three channels: index 0 is white and index 255 is
  // black.
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(255 - i);
  const ROWS indices = PatternRows(4, 2, 8);
  CTHOST_EXPORT request = RequestFor(indices);
  request.pPalette = palette.data();
  request.pszName = "Gr\xc3\xbcn";  // UTF-8; the filter writes what the locale can hold
  ASSERT_EQ(ExportToBytes(host.get(), request, indices, &file), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  ROWS levels = indices;
  // The import knows nothing of the palette and gives levels: index 37 comes back as 218.
  for (uint8_t& by : levels.bytes) by = static_cast<uint8_t>(255 - by);
  EXPECT_EQ(CollectImport(host.get(), CTHOST_IMPORT{}).rows, levels);

  // Entry 7 keeps 248 in red and blue but gets 1 in green. The rows hold the indices 0, 37, 74,
  // 111, 148, 185, 222 and 4, so an entry that no pixel uses is enough to refuse the palette.
  palette[3 * 7 + 1] = 1;  // one entry not grey
  EXPECT_EQ(ExportToBytes(host.get(), request, indices, &file), CTHOST_ERR_PALETTE);
  // The vector still held the previous export, so a failed one must clear it.
  EXPECT_TRUE(file.empty());
}

TEST(CtHostExport, RequestsThatAreNotValid) {
  HOSTPTR host = MakeHost();
  const ROWS rows = PatternRows(2, 2, 32);
  // Starts each time from a valid request and applies one change, so the code returned belongs to
  // that change.
  const auto Try = [&](auto change) {
    CTHOST_EXPORT request = RequestFor(rows);
    change(&request);
    std::vector<uint8_t> file;
    return ExportToBytes(host.get(), request, rows, &file);
  };
  EXPECT_EQ(Try([](CTHOST_EXPORT* p) { p->nDepth = 16; }), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(Try([](CTHOST_EXPORT* p) { p->nWidth = 0; }), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(Try([](CTHOST_EXPORT* p) { p->nHeight = -1; }), CTHOST_ERR_ARGUMENT);
  EXPECT_EQ(Try([](CTHOST_EXPORT* p) { p->nXResolution = -5; }), CTHOST_ERR_RESOLUTION);
  // Each side is acceptable alone, but 30000 * 30000 pixels of 4 bytes are 3600000000 bytes, past
  // 2 GiB.
  EXPECT_EQ(Try([](CTHOST_EXPORT* p) {
              p->nWidth = 30000;
              p->nHeight = 30000;
            }),
            CTHOST_ERR_UNSUPPORTED);
  EXPECT_EQ(CtHostExportStream(host.get(), nullptr, nullptr, nullptr, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  CTHOST_EXPORT request = RequestFor(rows);
  ROWGIVER giver{&rows};
  // Request and rows are valid here; only the write callback is missing.
  EXPECT_EQ(CtHostExportStream(host.get(), &request, GiveRows, &giver, nullptr, nullptr), CTHOST_ERR_ARGUMENT);
  // A resolution goes into the header's sizes and back.
  request.nXResolution = 11811024;  // 300 per inch
  request.nYResolution = 3937008;   // 100 per inch
  std::vector<uint8_t> file;
  ASSERT_EQ(ExportToBytes(host.get(), request, rows, &file), CTHOST_OK);
  ASSERT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), CTHOST_OK);
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
  // 11811024 per 1000 metres is really 300.00001 per inch. The exact match holds because the
  // conversion settles on the whole number nearby.
  EXPECT_DOUBLE_EQ(info.dXPixelsPerInch, 300.0);
  EXPECT_DOUBLE_EQ(info.dYPixelsPerInch, 100.0);
}

TEST(CtHostResolution, ConversionsBothWays) {
  int32_t nPerKm = 0;
  EXPECT_EQ(CtHostResolutionFromPerInch(72.0, &nPerKm), CTHOST_OK);
  // 72 / 0.0254 * 1000 is 2834645.67, rounded to the nearest whole number.
  EXPECT_EQ(nPerKm, 2834646);
  EXPECT_DOUBLE_EQ(CtHostPerInchFromResolution(2834646), 72.0);
  // The value cut down instead of rounded also reads as 72, so files from writers that truncate
  // show a whole resolution.
  EXPECT_DOUBLE_EQ(CtHostPerInchFromResolution(2834645), 72.0);
  EXPECT_EQ(CtHostResolutionFromPerCentimetre(100.0, &nPerKm), CTHOST_OK);
  EXPECT_EQ(nPerKm, 10000000);
  // Zero and negative values have no meaning, 1e12 gives a result far past 32 bits, and 0.00001
  // gives 0.39, which rounds to 0.
  for (double dBad : {0.0, -1.0, 1e12, 0.00001}) {
    EXPECT_EQ(CtHostResolutionFromPerInch(dBad, &nPerKm), CTHOST_ERR_RESOLUTION) << dBad;
  }
  EXPECT_EQ(CtHostResolutionFromPerCentimetre(0.0, &nPerKm), CTHOST_ERR_RESOLUTION);
}

}  // namespace

