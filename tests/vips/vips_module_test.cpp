// The libvips module through libvips itself: loaded from a modules folder
// under VIPSHOME, opened by the API (from a file, by content from a buffer,
// a region at a time) and by the vips and vipsthumbnail commands, each image
// against the host library's own import of the same file.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cthost/cthost.h"
#include "tests/support/ct_builder.h"

namespace {

std::string Scratch(const std::string& name) { return std::string(CTVIPS_SCRATCH) + "/" + name; }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The number of separations is counted from the mask so that the two agree in the header: mask 14
// gives 3.
std::vector<uint8_t> MakeFile(int nPixelsPerLine, int nLines, uint8_t byMask, uint8_t byScan) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixelsPerLine;
  spec.nLines = nLines;
  spec.bySeparationMask = byMask;
  spec.nSeparations = static_cast<uint8_t>(__builtin_popcount(byMask));
  spec.byScanDirection = byScan;
  return BuildCtFile(spec);
}

// The host library's rows from the top at the file's own depth, and its description.
struct HOSTIMAGE {
  CTHOST_INFO info{};
  std::vector<uint8_t> pixels;
};

// The buffer is sized from the info, so the file must open before the import. The zeroed request
// asks for no region, scaling or other depth, and rows are packed: 7 pixels at depth 32 make 28
// bytes.
HOSTIMAGE ImportWithHost(const std::string& path) {
  HOSTIMAGE image;
  CTHOST* pHost = CtHostCreate(nullptr);
  EXPECT_EQ(CtHostOpenPath(pHost, path.c_str()), CTHOST_OK) << CtHostErrorMessage(pHost);
  CtHostGetInfo(pHost, &image.info);
  const size_t cbRow = static_cast<size_t>(image.info.nWidth) * (image.info.nDepth / 8);
  image.pixels.resize(cbRow * image.info.nHeight);
  CTHOST_IMPORT request{};
  EXPECT_EQ(CtHostImportToBuffer(pHost, &request, image.pixels.data(), static_cast<ptrdiff_t>(cbRow)),
            CTHOST_OK);
  CtHostDestroy(pHost);
  return image;
}

// libvips allocates the block and the caller owns it, so it is copied into the vector and freed
// with g_free.
std::vector<uint8_t> PixelsOf(VipsImage* image) {
  size_t cb = 0;
  void* pMemory = vips_image_write_to_memory(image, &cb);
  std::vector<uint8_t> pixels(static_cast<uint8_t*>(pMemory), static_cast<uint8_t*>(pMemory) + cb);
  g_free(pMemory);
  return pixels;
}

// The assignment in front of the command sets VIPSHOME for that command alone. Paths in the
// command must already be quoted by the caller.
int RunCommand(const std::string& command) {
  const std::string line = "VIPSHOME='" CTVIPS_HOME "' " + command;
  return std::system(line.c_str());
}

struct LAYOUT {
  int nPixelsPerLine, nLines;
  uint8_t byMask;
};
// The masks have four, one, one and three bits, and both pixels per line and line counts come odd
// and even, so a row order or padding mistake has somewhere to show.
const LAYOUT kLayouts[] = {{7, 5, 15}, {8, 6, 8}, {9, 4, 5}, {6, 3, 14}};

TEST(VipsModule, LoadsEveryLayoutAsTheHostLibraryDoes) {
  for (const LAYOUT& layout : kLayouts) {
    for (uint8_t byScan = 0; byScan < 8; ++byScan) {
      const std::string path = Scratch("layout-" + std::to_string(layout.byMask) + "-" + std::to_string(byScan) + ".ct");
      const std::vector<uint8_t> file = MakeFile(layout.nPixelsPerLine, layout.nLines, layout.byMask, byScan);
      WriteFile(path, file);
      const HOSTIMAGE expected = ImportWithHost(path);
      const std::string what = "mask " + std::to_string(layout.byMask) + " scan " + std::to_string(byScan);

      VipsImage* fromFile = vips_image_new_from_file(path.c_str(), nullptr);
      ASSERT_NE(fromFile, nullptr) << what << ": " << vips_error_buffer();
      // The class name shows that this module's loader took the file, and not another one that
      // happens to read it.
      EXPECT_STREQ(vips_foreign_find_load(path.c_str()), "VipsForeignLoadCtFile");
      EXPECT_EQ(fromFile->Xsize, expected.info.nWidth);
      EXPECT_EQ(fromFile->Ysize, expected.info.nHeight);
      // One band for depth 8 and four for depth 32.
      EXPECT_EQ(fromFile->Bands, expected.info.nDepth / 8) << what;
      EXPECT_EQ(vips_image_guess_interpretation(fromFile),
                expected.info.nDepth == 8 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_CMYK);
      // libvips keeps resolution in pixels per millimetre, so 25.4 turns it into pixels per inch:
      // 300 per inch is about 11.81 per millimetre.
      EXPECT_NEAR(fromFile->Xres * 25.4, expected.info.dXPixelsPerInch, 1e-6);
      EXPECT_EQ(PixelsOf(fromFile), expected.pixels) << what;

      // One region inside, as a viewer asks for it.
      VipsRegion* region = vips_region_new(fromFile);
      // Leaves out a border of one pixel on every side. The smallest layout, 6 by 3, still leaves
      // 4 by 1 pixels, so the rectangle is never empty.
      VipsRect rect = {1, 1, fromFile->Xsize - 2, fromFile->Ysize - 2};
      ASSERT_EQ(vips_region_prepare(region, &rect), 0) << what;
      const size_t cbPixel = static_cast<size_t>(fromFile->Bands);
      for (int y = 0; y < rect.height; ++y) {
        // The address is asked for row by row because a region's rows need not lie directly after
        // one another, unlike the expected rows, which are packed.
        const uint8_t* pRow = reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region, rect.left, rect.top + y));
        const uint8_t* pExpected = expected.pixels.data() +
                                   ((rect.top + y) * static_cast<size_t>(fromFile->Xsize) + rect.left) * cbPixel;
        ASSERT_EQ(std::vector<uint8_t>(pRow, pRow + rect.width * cbPixel),
                  std::vector<uint8_t>(pExpected, pExpected + rect.width * cbPixel))
            << what << " row " << y;
      }
      g_object_unref(region);
      g_object_unref(fromFile);

      // By content, from memory, through ctload_source.
      VipsSource* source = vips_source_new_from_memory(file.data(), file.size());
      EXPECT_STREQ(vips_foreign_find_load_source(source), "VipsForeignLoadCtSource");
      VipsImage* fromSource = vips_image_new_from_source(source, "", nullptr);
      ASSERT_NE(fromSource, nullptr) << what << ": " << vips_error_buffer();
      EXPECT_EQ(PixelsOf(fromSource), expected.pixels) << what;
      g_object_unref(fromSource);
      g_object_unref(source);
    }
  }
}

TEST(VipsModule, ADamagedFileFailsWithTheHostLibrarysSentence) {
  std::vector<uint8_t> file = MakeFile(9, 7, 15, 0);
  // Twenty bytes go from the end, so the header stays whole and still promises the full image.
  file.resize(file.size() - 20);
  const std::string path = Scratch("cut.ct");
  WriteFile(path, file);
  // libvips adds each error to one buffer, so older text is cleared before the message is looked
  // for.
  vips_error_clear();
  VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
  if (image != nullptr) {
    // libvips loads the header first: the pixels are where the cut shows.
    size_t cb = 0;
    EXPECT_EQ(vips_image_write_to_memory(image, &cb), nullptr);
    g_object_unref(image);
  }
  // The sentence must carry the path and the length of the file after the cut, so it is built from
  // the shortened vector.
  EXPECT_NE(std::string(vips_error_buffer()).find(path + ": the file holds " + std::to_string(file.size()) + " bytes"),
            std::string::npos)
      << vips_error_buffer();
}

TEST(VipsModule, TheCommandsConvertBothWaysAndMakeThumbnails) {
  if (!CTVIPS_COMMANDS) GTEST_SKIP() << "the vips commands are not built with the sanitizers";
  const std::string in = Scratch("in.ct");
  WriteFile(in, MakeFile(40, 30, 15, 0));
  const HOSTIMAGE expected = ImportWithHost(in);
  const std::string tif = Scratch("out.tif");
  // The suffixes choose the formats: the module loads the ".ct" file and libvips saves the TIFF.
  ASSERT_EQ(RunCommand(std::string(CTVIPS_VIPS) + " copy '" + in + "' '" + tif + "'"), 0);
  VipsImage* fromTiff = vips_image_new_from_file(tif.c_str(), nullptr);
  ASSERT_NE(fromTiff, nullptr);
  EXPECT_EQ(fromTiff->Bands, 4);
  EXPECT_EQ(PixelsOf(fromTiff), expected.pixels) << "CMYK stays CMYK";
  // The tolerance is wider than in the direct load because the value has passed through the
  // resolution fields of a TIFF.
  EXPECT_NEAR(fromTiff->Xres * 25.4, expected.info.dXPixelsPerInch, 0.01);
  g_object_unref(fromTiff);

  // Back: the TIFF's inks and resolution in a CT file.
  const std::string back = Scratch("back.ct");
  ASSERT_EQ(RunCommand(std::string(CTVIPS_VIPS) + " copy '" + tif + "' '" + back + "'"), 0);
  const HOSTIMAGE again = ImportWithHost(back);
  EXPECT_EQ(again.pixels, expected.pixels);
  EXPECT_NEAR(again.info.dXPixelsPerInch, expected.info.dXPixelsPerInch, 0.01);

  const std::string thumbnail = Scratch("thumb.png");
  ASSERT_EQ(RunCommand(std::string(CTVIPS_THUMBNAIL) + " '" + in + "' --size 16 -o '" + thumbnail + "'"), 0);
  VipsImage* small = vips_image_new_from_file(thumbnail.c_str(), nullptr);
  ASSERT_NE(small, nullptr);
  // The thumbnail fits in a 16 by 16 box and keeps its proportions: 40 by 30 becomes 16 by 12, so
  // the longer side is checked.
  EXPECT_EQ(std::max(small->Xsize, small->Ysize), 16);
  g_object_unref(small);
}

TEST(VipsModule, SavesGreyAndRgb) {
  for (int nBands : {1, 3}) {
    VipsImage* image = nullptr;
    ASSERT_EQ(vips_black(&image, 13, 5, "bands", nBands, nullptr), 0);
    VipsImage* lit = nullptr;
    // Each sample becomes 0 * 1 + 77. The "uchar" option keeps the result at 8 bits, where libvips
    // would otherwise make it float.
    ASSERT_EQ(vips_linear1(image, &lit, 1.0, 77.0, "uchar", TRUE, nullptr), 0);
    const std::string path = Scratch("saved.ct");
    // The "name" option is handed on to the saver and has to come back in the file's header below.
    ASSERT_EQ(vips_image_write_to_file(lit, path.c_str(), "name", "vips test", nullptr), 0) << vips_error_buffer();
    CTHOST* pHost = CtHostCreate(nullptr);
    ASSERT_EQ(CtHostOpenPath(pHost, path.c_str()), CTHOST_OK);
    CTHOST_INFO info{};
    CtHostGetInfo(pHost, &info);
    EXPECT_EQ(info.nWidth, 13);
    // Grey stays at one byte a pixel, while three bands are stored as four, so RGB comes back at
    // depth 32.
    EXPECT_EQ(info.nDepth, nBands == 1 ? 8 : 32);
    EXPECT_STREQ(info.szName, "vips test");
    CtHostDestroy(pHost);
    g_object_unref(lit);
    g_object_unref(image);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before libvips starts: the modules folder it will look in.
  setenv("VIPSHOME", CTVIPS_HOME, 1);
  // Nothing can be tested without the library, so a failed start ends the run before GoogleTest is
  // set up.
  if (VIPS_INIT(argv[0])) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  const int nResult = RUN_ALL_TESTS();
  vips_shutdown();
  return nResult;
}
