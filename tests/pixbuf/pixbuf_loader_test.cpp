// The installed CT loader as gdk-pixbuf's users meet it: found by content,
// loaded whole, in pieces and at a smaller size, saved and loaded back,
// damaged files refused with the host library's sentence, thumbnails made
// by the installed thumbnailer entry. ctconv's imports are the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "cthost/cthost.h"
#include "tests/pixbuf/pixbuf_test_support.h"
#include "tests/support/ct_builder.h"

namespace {

// Fields not set here keep CTFILESPEC's defaults. The counts describe stored lines, not the image:
// with 4 in byScanDirection a stored line is an image column, so Spec(121, 90, 1, 8, 4) is an
// image 90 wide and 121 high. nSeparations must equal the number of bits set in bySeparationMask,
// or the file is refused like the damaged one with three separations and four mask bits.
CTFILESPEC Spec(int nPixelsPerLine, int nLines, uint8_t nSeparations, uint8_t bySeparationMask,
                uint8_t byScanDirection) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixelsPerLine;
  spec.nLines = nLines;
  spec.nSeparations = nSeparations;
  spec.bySeparationMask = bySeparationMask;
  spec.byScanDirection = byScanDirection;
  return spec;
}

// Holds a recipe instead of the bytes, so the static table reads no sample and builds no image
// until a test calls make.
struct CTCASE {
  const char* pszName;
  std::function<std::vector<uint8_t>()> make;
};

// The lambda keeps the pointer, not a copy of the text, so the name must outlive the table; string
// literals do.
std::function<std::vector<uint8_t>()> Sample(const char* pszName) {
  return [pszName] { return ReadBytes(SamplePath(pszName)); };
}

// The spec is captured by value because the callers pass a temporary that is gone before make
// runs.
std::function<std::vector<uint8_t>()> Built(const CTFILESPEC& spec) {
  return [spec] { return BuildCtFile(spec); };
}

const CTCASE kLoadCases[] = {
    {"colour chart", Sample("chart.ct")},
    {"colour chart stored by columns", Sample("chart-transposed.ct")},
    {"grey wedge", Sample("wedge.ct")},
    {"grey, odd width", Built(Spec(7, 5, 1, 8, 0))},
    {"cyan, magenta and yellow, odd width, stored mirrored", Built(Spec(9, 4, 3, 7, 3))},
    {"cyan alone", Built(Spec(6, 3, 1, 1, 0))},
    {"four separations by columns, odd lines", Built(Spec(5, 7, 4, 15, 6))},
    {"one grey pixel", Built(Spec(1, 1, 1, 8, 0))},
    // Large enough that a load at a ninth of the pixels skips most stored lines.
    {"four separations, 121 x 90", Built(Spec(121, 90, 4, 15, 0))},
    {"four separations, 121 x 90, stored mirrored", Built(Spec(121, 90, 4, 15, 3))},
    {"grey by columns, 90 x 121", Built(Spec(121, 90, 1, 8, 4))},
    {"cyan and black by columns, reversed", Built(Spec(121, 90, 2, 9, 7))},
    // More than the host library holds in flight to its import (4 MiB of
    // bytes, 2 MiB of rows), so the writes wait for the import and rows are
    // shown before the close.
    {"four separations, 2000 x 1000, bottom line first", Built(Spec(2000, 1000, 4, 15, 1))},
};
// The 2000 x 1000 case takes 2048 + 2000 * 1000 * 4 = 8002048 bytes and passes this limit of
// 7340032. If that image shrinks or the library's buffers grow, the check for early updates loses
// its ground.
constexpr size_t kBytesInFlight = size_t{7} << 20;  // the bytes those hold

constexpr size_t kScanOffset = 1080;  // the header's scan direction: 4 stores columns

// Owns one reference and drops it when an ASSERT leaves the test early. It is filled in place from
// a call's result, null after a failed load, and must not be copied: the copy would release the
// same reference again.
struct PIXBUFREF {
  GdkPixbuf* p = nullptr;
  ~PIXBUFREF() {
    if (p != nullptr) g_object_unref(p);
  }
};

// Accepts null so that a failure that set no error still prints a message.
std::string ErrorText(const GError* pError) { return pError != nullptr ? pError->message : "no error"; }

// ctconv's full-size import of the same file is the reference for both the whole and the piecewise
// load; each scaled load gets a reference of its own at its size. ComparePixels answers with an
// empty string when the images agree, otherwise with text that the failure prints.
TEST(PixbufLoader, LoadsWholeInPiecesAndScaledAsCtconvImports) {
  SCRATCHDIR scratch;
  for (const CTCASE& ctCase : kLoadCases) {
    SCOPED_TRACE(ctCase.pszName);
    const std::vector<uint8_t> bytes = ctCase.make();
    const std::string path = scratch.Path("image.ct");
    WriteBytes(path, bytes);
    const PIXELS expected = CtconvRgb(scratch, path);

    // GLib wants the error pointer null on entry to each call. One variable serves all the loads
    // of a case because every load is followed by an ASSERT, so the next call is reached only
    // after a success.
    GError* pError = nullptr;
    PIXBUFREF whole{gdk_pixbuf_new_from_file(path.c_str(), &pError)};
    ASSERT_NE(whole.p, nullptr) << ErrorText(pError);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(whole.p));
    EXPECT_EQ(ComparePixels(expected, PixelsOfPixbuf(whole.p)), "");

    // In pieces, prepared from the header; a file stored by rows is shown as
    // it comes, updated in bands of finished rows, one stored by columns once
    // every byte is in. (Named, the format is not first sniffed from 4096
    // bytes, more than the smaller files hold.)
    PIECEWISESIGNALS signals;
    PIXBUFREF pieces{LoadInPieces(bytes, PIECEWISELOAD{7, "ct"}, &pError, &signals)};
    ASSERT_NE(pieces.p, nullptr) << ErrorText(pError);
    EXPECT_EQ(ComparePixels(expected, PixelsOfPixbuf(pieces.p)), "");
    EXPECT_TRUE(signals.bPreparedBeforeClose);
    EXPECT_EQ(signals.updateFault, "");
    // The direction is read from the file's own bytes, so samples are sorted like built files. A
    // smaller file may be taken in completely before a row is shown, and one stored by columns
    // shows nothing until its last byte, so neither is required to update early.
    if (bytes.size() > kBytesInFlight && (bytes[kScanOffset] & 4) == 0) {
      EXPECT_GT(signals.nUpdatesBeforeClose, 0);
    }

    // The size the loader is asked for is the filter's scaled import, not a
    // scaling of the whole image afterwards.
    for (const int nDivisor : {2, 3}) {
      // Width and height shrink by different factors, so swapped or shared factors would show. For
      // 121 x 90, divisor 2 gives 121 * 2 / 3 = 80 by 45, and divisor 3 gives 60 by 30. The lower
      // bound of 1 keeps the one-pixel image from asking for a size of 0.
      const int nWidth = std::max(1, expected.nWidth * 2 / (nDivisor + 1));
      const int nHeight = std::max(1, expected.nHeight / nDivisor);
      SCOPED_TRACE(std::to_string(nWidth) + " x " + std::to_string(nHeight));
      // FALSE turns off keeping the aspect ratio; otherwise gdk-pixbuf would adjust the uneven
      // size and the result would not match ctconv's dimensions.
      PIXBUFREF scaled{gdk_pixbuf_new_from_file_at_scale(path.c_str(), nWidth, nHeight, FALSE, &pError)};
      ASSERT_NE(scaled.p, nullptr) << ErrorText(pError);
      EXPECT_EQ(ComparePixels(CtconvRgb(scratch, path, nWidth, nHeight), PixelsOfPixbuf(scaled.p)), "");
    }
  }
}

TEST(PixbufLoader, FindsCtFilesByTheirMarkWhateverTheirName) {
  SCRATCHDIR scratch;
  const std::vector<uint8_t> bytes = ReadBytes(SamplePath("chart.ct"));
  // With no file name passed, the guess rests on the bytes alone.
  gchar* pszType = g_content_type_guess(nullptr, bytes.data(), bytes.size(), nullptr);
  EXPECT_STREQ(pszType, "image/x-scitex-ct");
  g_free(pszType);

  // The header alone gives the size: a file cut short in its image data
  // still answers (gdk_pixbuf_get_file_info asks for no pixels).
  const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 2048 + 100);
  // The entries refer to the vectors above without copying them, so those must outlive the loop.
  const struct {
    const char* pszName;
    const std::vector<uint8_t>& bytes;
  } files[] = {{"scan", bytes}, {"scan.png", bytes}, {"cut.dat", cut}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.pszName);
    WriteBytes(scratch.Path(file.pszName), file.bytes);
    int nWidth = 0;
    int nHeight = 0;
    // The format belongs to gdk-pixbuf and is not freed here, while the name fetched from it is a
    // new string that must be.
    GdkPixbufFormat* pFormat = gdk_pixbuf_get_file_info(scratch.Path(file.pszName).c_str(), &nWidth, &nHeight);
    ASSERT_NE(pFormat, nullptr);
    gchar* pszFormat = gdk_pixbuf_format_get_name(pFormat);
    EXPECT_STREQ(pszFormat, "ct");
    g_free(pszFormat);
    EXPECT_EQ(nWidth, 45);
    EXPECT_EQ(nHeight, 30);
  }
  GError* pError = nullptr;
  // Goes beyond the size query: the pixels load too, although the name claims another format.
  PIXBUFREF pixbuf{gdk_pixbuf_new_from_file(scratch.Path("scan.png").c_str(), &pError)};
  EXPECT_NE(pixbuf.p, nullptr) << ErrorText(pError);
}

// An RGB pixbuf whose samples differ across rows, columns and channels.
GdkPixbuf* PatternPixbuf(int nWidth, int nHeight) {
  // The caller owns the reference returned. Here x counts samples, not pixels, so neighbouring
  // channels differ by 11: pixel 1 of row 2 starts at sample 3 and holds 146, 157 and 168.
  GdkPixbuf* pPixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, nWidth, nHeight);
  guint8* pRows = gdk_pixbuf_get_pixels(pPixbuf);
  for (int y = 0; y < nHeight; ++y) {
    // Rows are found by the stride, which may exceed three bytes a pixel: 13 pixels need 39 bytes,
    // and gdk-pixbuf rounds a row up to a multiple of 4.
    guint8* pPixel = pRows + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(pPixbuf);
    for (int x = 0; x < nWidth * 3; ++x) pPixel[x] = static_cast<guint8>(y * 53 + x * 11 + 7);
  }
  return pPixbuf;
}

TEST(PixbufSaver, SavesRgbWithNameAndResolutionAndLoadsItBack) {
  SCRATCHDIR scratch;
  PIXBUFREF image{PatternPixbuf(13, 5)};
  const std::string path = scratch.Path("saved.ct");
  GError* pError = nullptr;
  // The two resolutions differ so that an exchange of the axes would be noticed.
  ASSERT_TRUE(gdk_pixbuf_save(image.p, path.c_str(), "ct", &pError, "x-dpi", "300", "y-dpi", "150",
                              "name", "wedge", nullptr))
      << ErrorText(pError);

  const std::vector<uint8_t> bytes = ReadBytes(path);
  // Guards the reads that follow: the file must hold more than its header before its start is
  // taken as text.
  ASSERT_GT(bytes.size(), 2048u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data()), "wedge");
  CTHOST* pHost = CtHostCreate(nullptr);
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostOpenMemory(pHost, bytes.data(), bytes.size()), CTHOST_OK);
  ASSERT_EQ(CtHostGetInfo(pHost, &info), CTHOST_OK);
  CtHostDestroy(pHost);
  EXPECT_EQ(info.nUnits, CTHOST_UNITS_MM);
  // The file stores a physical size, not a resolution: 13 pixels at 300 per inch are about 1.10067
  // mm, and 5 lines at 150 about 0.84667 mm. The tolerance allows for the digits lost in the
  // header's text field.
  EXPECT_NEAR(info.dPhysicalWidth, 13 / 300.0 * 25.4, 1e-5);
  EXPECT_NEAR(info.dPhysicalHeight, 5 / 150.0 * 25.4, 1e-5);

  // Loaded back whole and in pieces, it has its pixels and its resolution.
  PIXBUFREF loaded{gdk_pixbuf_new_from_file(path.c_str(), &pError)};
  ASSERT_NE(loaded.p, nullptr) << ErrorText(pError);
  PIXBUFREF pieces{LoadInPieces(bytes, PIECEWISELOAD{}, &pError)};
  ASSERT_NE(pieces.p, nullptr) << ErrorText(pError);
  for (GdkPixbuf* pPixbuf : {loaded.p, pieces.p}) {
    EXPECT_EQ(ComparePixels(PixelsOfPixbuf(image.p), PixelsOfPixbuf(pPixbuf)), "");
    // The resolution is worked back from the stored millimetres, yet must come out as the same
    // whole number that was saved.
    EXPECT_STREQ(gdk_pixbuf_get_option(pPixbuf, "x-dpi"), "300");
    EXPECT_STREQ(gdk_pixbuf_get_option(pPixbuf, "y-dpi"), "150");
  }

  // To a callback (memory) the bytes are the file's.
  gchar* pBuffer = nullptr;
  gsize cbBuffer = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(image.p, &pBuffer, &cbBuffer, "ct", &pError, "x-dpi", "300",
                                        "y-dpi", "150", "name", "wedge", nullptr))
      << ErrorText(pError);
  // Two separate saves must agree byte for byte, so nothing written may depend on the time or the
  // destination. Comparing inside EXPECT_TRUE avoids printing both buffers on a failure.
  EXPECT_TRUE(std::vector<uint8_t>(pBuffer, pBuffer + cbBuffer) == bytes);
  g_free(pBuffer);
}

TEST(PixbufSaver, LaysAlphaOverWhite) {
  SCRATCHDIR scratch;
  PIXBUFREF image{gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 1)};
  const guint8 rgba[] = {10, 20, 30, 255, 10, 20, 30, 0, 0, 100, 200, 128};
  // One copy fills the image because it has a single row, so no row padding comes in between.
  std::memcpy(gdk_pixbuf_get_pixels(image.p), rgba, sizeof rgba);
  const std::string path = scratch.Path("alpha.ct");
  GError* pError = nullptr;
  ASSERT_TRUE(gdk_pixbuf_save(image.p, path.c_str(), "ct", &pError, nullptr)) << ErrorText(pError);
  PIXBUFREF loaded{gdk_pixbuf_new_from_file(path.c_str(), &pError)};
  ASSERT_NE(loaded.p, nullptr) << ErrorText(pError);
  const PIXELS pixels = PixelsOfPixbuf(loaded.p);
  // Opaque keeps its colour and fully transparent turns white. At alpha 128 each sample is (v *
  // 128 + 255 * 127) / 255: 0 gives 127, 100 gives 177 and 200 gives 227.
  EXPECT_EQ(pixels.samples, (std::vector<uint8_t>{10, 20, 30, 255, 255, 255, 127, 177, 227}));
}

TEST(PixbufSaver, RefusesOptionsItCannotWrite) {
  PIXBUFREF image{PatternPixbuf(4, 4)};
  const struct {
    const char* pszKey;
    // A zero, a word and an excessive number as resolutions, then a key the saver does not know;
    // each must end in the same error code.
    const char* pszValue;
  } options[] = {{"x-dpi", "0"}, {"y-dpi", "many"}, {"x-dpi", "1e12"}, {"quality", "90"}};
  for (const auto& option : options) {
    SCOPED_TRACE(std::string(option.pszKey) + "=" + option.pszValue);
    gchar* pBuffer = nullptr;
    gsize cbBuffer = 0;
    GError* pError = nullptr;
    EXPECT_FALSE(gdk_pixbuf_save_to_buffer(image.p, &pBuffer, &cbBuffer, "ct", &pError, option.pszKey,
                                           option.pszValue, nullptr));
    ASSERT_NE(pError, nullptr);
    EXPECT_TRUE(g_error_matches(pError, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_BAD_OPTION)) << pError->message;
    g_error_free(pError);
    g_free(pBuffer);
  }
}

// Accepts the first call and fails the second, so the error strikes once output has begun. This
// relies on the saver writing even a 4 x 4 image in at least two calls; pUser points to the count.
gboolean RefuseSecondWrite(const gchar*, gsize, GError** ppError, gpointer pUser) {
  int* pnCalls = static_cast<int*>(pUser);
  if (++*pnCalls < 2) return TRUE;
  g_set_error_literal(ppError, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "the disk is full");
  return FALSE;
}

TEST(PixbufSaver, ReportsTheWritersOwnFailure) {
  PIXBUFREF image{PatternPixbuf(4, 4)};
  int nCalls = 0;
  GError* pError = nullptr;
  EXPECT_FALSE(gdk_pixbuf_save_to_callback(image.p, RefuseSecondWrite, &nCalls, "ct", &pError, nullptr));
  ASSERT_NE(pError, nullptr);
  // The callback's domain and code must come through unchanged, not replaced by a gdk-pixbuf
  // error.
  EXPECT_TRUE(g_error_matches(pError, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) << pError->message;
  g_error_free(pError);
}

// Works on its own copy, so one sample can serve several damaged variants. nOffset must lie inside
// the bytes, as the index is not checked.
std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, size_t nOffset, uint8_t byValue) {
  bytes[nOffset] = byValue;
  return bytes;
}

// cbKept must be below the size: a larger value would lengthen the file with zeros.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t cbKept) {
  bytes.resize(cbKept);
  return bytes;
}

TEST(PixbufLoader, RefusesDamagedFilesWithTheHostLibrarysSentence) {
  SCRATCHDIR scratch;
  const std::vector<uint8_t> chart = ReadBytes(SamplePath("chart.ct"));
  // A stored line takes 122 * 4 = 488 bytes with its pad, so the file has 45968. Half of that,
  // 22984, ends after 42 whole lines and part of the next.
  const std::vector<uint8_t> rows = BuildCtFile(Spec(121, 90, 4, 15, 1));
  const std::vector<uint8_t> columns = BuildCtFile(Spec(121, 90, 4, 15, 4));
  const struct {
    const char* pszName;
    std::vector<uint8_t> bytes;
    bool bFoundByContent;
  } files[] = {
      {"image data cut short", Cut(chart, 2048 + 100), true},
      // Ended in the middle of its rows while they are being imported.
      {"stored by rows, cut in the middle", Cut(rows, rows.size() / 2), true},
      {"stored by columns, cut in the middle", Cut(columns, columns.size() / 2), true},
      {"shorter than a header", Cut(chart, 300), true},
      {"scan direction 9", Changed(chart, 1080, 9), true},
      {"three separations with four mask bits", Changed(chart, 1025, 3), true},
      {"no mark", Changed(chart, 81, 'X'), false},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.pszName);
    // The expected text comes from the host library given the same bytes, so rewording a message
    // there needs no change here. The check for an empty sentence makes sure the library does
    // refuse the file.
    const std::string sentence = HostSentence(file.bytes);
    ASSERT_NE(sentence, "");
    GError* pError = nullptr;
    PIXBUFREF pieces{LoadInPieces(file.bytes, PIECEWISELOAD{100, "ct"}, &pError)};
    EXPECT_EQ(pieces.p, nullptr);
    ASSERT_NE(pError, nullptr);
    EXPECT_EQ(pError->domain, GDK_PIXBUF_ERROR);
    EXPECT_EQ(std::string(pError->message), sentence);
    g_clear_error(&pError);

    // Without its mark a file is not recognised as CT by content, so only the load that names the
    // format can reach the library's sentence.
    if (file.bFoundByContent) {
      const std::string path = scratch.Path("damaged");
      WriteBytes(path, file.bytes);
      PIXBUFREF whole{gdk_pixbuf_new_from_file(path.c_str(), &pError)};
      EXPECT_EQ(whole.p, nullptr);
      ASSERT_NE(pError, nullptr);
      // gdk_pixbuf_new_from_file puts its own words and the file name before the loader's message,
      // so only the ending is compared.
      EXPECT_TRUE(g_str_has_suffix(pError->message, (": " + sentence).c_str())) << pError->message;
      g_clear_error(&pError);
    }
  }
}

TEST(PixbufThumbnailer, MakesThumbnailsThroughTheScaledImport) {
  SCRATCHDIR scratch;
  const CTCASE files[] = {
      {"colour chart", Sample("chart.ct")},
      {"colour chart stored by columns", Sample("chart-transposed.ct")},
      {"300 x 200, four separations", Built(Spec(300, 200, 4, 15, 0))},
      {"200 x 300 grey, stored mirrored", Built(Spec(200, 300, 1, 8, 2))},
  };
  for (const CTCASE& file : files) {
    SCOPED_TRACE(file.pszName);
    const std::string input = scratch.Path("input.ct");
    const std::string output = scratch.Path("thumbnail.png");
    WriteBytes(input, file.make());
    ASSERT_EQ(RunThumbnailer(input, output, 128), "");
    // The thumbnail's own size is passed to ctconv, so the test does not repeat the thumbnailer's
    // rounding; it demands only that the longer side is at most 128 and that the pixels equal an
    // import at that size.
    const PIXELS thumbnail = ReadPngPixels(output);
    EXPECT_LE(std::max(thumbnail.nWidth, thumbnail.nHeight), 128);
    EXPECT_EQ(ComparePixels(CtconvRgb(scratch, input, thumbnail.nWidth, thumbnail.nHeight), thumbnail), "");
  }
}

}  // namespace
