// The CT codec as WIC's programs meet it once regsvr32 has registered it:
// files found by name and by content, decoded through WIC alone and compared
// with the host library's own import; rectangles, strides, the source
// transform's reductions, resolution, WIC's converter to BGRA, damaged files,
// and (after unregistering, Unregistered.*) no decoder at all. The test
// knows WIC, not the codec: it finds the decoder by its extension.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cthost/cthost.h"
#include "plugins/wic/source_transform.h"
#include "tests/support/ct_builder.h"

namespace {

// Holds one COM reference and releases it at the end of the scope, so a failed ASSERT that leaves
// a test early leaks nothing. It cannot be copied, since two holders of one reference would
// release it twice.
template <typename T>
struct COMREF {
  T* p = nullptr;
  COMREF() = default;
  COMREF(const COMREF&) = delete;
  COMREF& operator=(const COMREF&) = delete;
  ~COMREF() {
    if (p != nullptr) p->Release();
  }
  // Gives the address of the pointer for COM's out-parameters. It does not release what is already
  // held, so it is meant for an empty COMREF; a second use would lose the first reference.
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// COM is joined by each thread for itself, so an object of this class must live on every thread
// that uses WIC and outlive the interfaces used there.
class COMINIT {
 public:
  COMINIT() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~COMINIT() { CoUninitialize(); }
};

// Rows from the top, packed; 1 byte a pixel for grey, 4 for the inks.
struct IMAGE {
  UINT nWidth = 0;
  UINT nHeight = 0;
  UINT cbPixel = 0;
  std::vector<BYTE> bytes;
};

// The stream buffer iterators take the bytes without any formatting. A file that cannot be opened
// gives an empty vector, which HostImport then reports.
std::vector<BYTE> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The folder is made at the first call and shared by all tests of the process. The process id in
// its name keeps two runs at the same time apart.
std::filesystem::path Scratch() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ctwic-test-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

// The host library's import: the whole image at the file's own depth, or reduced
// by area averages.
IMAGE HostImport(const std::vector<BYTE>& file, int nScaleWidth = 0, int nScaleHeight = 0,
                 double* pdDpiX = nullptr, double* pdDpiY = nullptr) {
  IMAGE image;
  CTHOST* pHost = CtHostCreate(nullptr);
  EXPECT_EQ(CtHostSetScaleFilter(pHost, CTHOST_SCALE_BOX), CTHOST_OK);  // as viewers want reductions
  // A scale of 0 by 0 leaves the request as a plain import at the file's own size; the two sizes
  // are meant to be given together.
  CTHOST_IMPORT request{};
  request.nScaleWidth = nScaleWidth;
  request.nScaleHeight = nScaleHeight;
  int32_t nWidth = 0, nHeight = 0, nDepth = 0;
  CTHOST_INFO info{};
  // The calls depend on one another in this order. The first failure skips the rest and leaves the
  // image empty, which the width check at the end turns into a test failure.
  if (CtHostOpenMemory(pHost, file.data(), file.size()) == CTHOST_OK &&
      CtHostGetInfo(pHost, &info) == CTHOST_OK &&
      CtHostImportSize(pHost, &request, &nWidth, &nHeight, &nDepth) == CTHOST_OK) {
    image.nWidth = static_cast<UINT>(nWidth);
    image.nHeight = static_cast<UINT>(nHeight);
    image.cbPixel = static_cast<UINT>(nDepth / 8);
    image.bytes.resize(static_cast<size_t>(nWidth) * nHeight * image.cbPixel);
    // The stride is exactly one row, so the image comes out packed, as Crop and FirstDifference
    // need it.
    EXPECT_EQ(CtHostImportToBuffer(pHost, &request, image.bytes.data(), nWidth * image.cbPixel), CTHOST_OK);
    if (pdDpiX != nullptr) *pdDpiX = info.dXPixelsPerInch;
    if (pdDpiY != nullptr) *pdDpiY = info.dYPixelsPerInch;
  }
  CtHostDestroy(pHost);
  EXPECT_GT(image.nWidth, 0u) << "the host library cannot import the fixture";
  return image;
}

// The rectangle must lie within the image, as nothing is clipped here. In an image 10 pixels wide
// at 4 bytes each, a rectangle at (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
IMAGE Crop(const IMAGE& image, const WICRect& rc) {
  IMAGE crop{static_cast<UINT>(rc.Width), static_cast<UINT>(rc.Height), image.cbPixel, {}};
  for (int y = rc.Y; y < rc.Y + rc.Height; ++y) {
    const BYTE* pRow = image.bytes.data() + (static_cast<size_t>(y) * image.nWidth + rc.X) * image.cbPixel;
    crop.bytes.insert(crop.bytes.end(), pRow, pRow + static_cast<size_t>(rc.Width) * image.cbPixel);
  }
  return crop;
}

// Rows cbStride apart in a buffer back to packed rows.
std::vector<BYTE> Packed(const std::vector<BYTE>& buffer, UINT nWidth, UINT nHeight, UINT cbPixel,
                         UINT cbStride) {
  std::vector<BYTE> packed;
  for (UINT y = 0; y < nHeight; ++y) {
    // Only the pixels of each row are taken, so the buffer may end right after the last row's
    // pixels, without the padding of a full stride.
    packed.insert(packed.end(), buffer.begin() + y * cbStride,
                  buffer.begin() + y * cbStride + nWidth * cbPixel);
  }
  return packed;
}

// Returns an empty string when all is equal, otherwise a sentence about the first wrong sample.
// The byte index is turned back into a place: in an image 10 wide with 4 bytes a pixel, byte 47 is
// sample 3 of pixel 11, at (1, 1).
std::string FirstDifference(const IMAGE& expected, const std::vector<BYTE>& actual) {
  if (expected.bytes.size() != actual.size()) {
    return "size " + std::to_string(actual.size()) + ", expected " + std::to_string(expected.bytes.size());
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (expected.bytes[i] != actual[i]) {
      const size_t nPixel = i / expected.cbPixel;
      return "pixel (" + std::to_string(nPixel % expected.nWidth) + ", " +
             std::to_string(nPixel / expected.nWidth) + ") sample " + std::to_string(i % expected.cbPixel) +
             " is " + std::to_string(actual[i]) + ", expected " + std::to_string(expected.bytes[i]);
    }
  }
  return "";
}

// Gives each test its own WIC factory and the ways to reach a decoder: by file name, by stream, or
// by looking through the registered decoders. The tests pair these with HostImport, which supplies
// the expected pixels.
class WICCODEC : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use m_factory
    // without checking it.
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(&m_factory)),
              S_OK);
  }

  // Through the file's name, or its bytes in a WIC stream, WIC choosing the decoder.
  HRESULT DecodeFile(const std::filesystem::path& path, IWICBitmapDecoder** ppDecoder) {
    return m_factory->CreateDecoderFromFilename(path.wstring().c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, ppDecoder);
  }
  // The WIC stream reads the caller's vector without copying it, so bytes must outlive the stream
  // and the decoder. The const_cast is there only because the WIC call takes a non-const pointer.
  HRESULT DecodeBytes(const std::vector<BYTE>& bytes, IWICBitmapDecoder** ppDecoder, IWICStream** ppStream) {
    HRESULT hr = m_factory->CreateStream(ppStream);
    if (SUCCEEDED(hr))
      hr = (*ppStream)->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                             static_cast<DWORD>(bytes.size()));
    if (SUCCEEDED(hr))
      hr = m_factory->CreateDecoderFromStream(*ppStream, nullptr, WICDecodeMetadataCacheOnDemand, ppDecoder);
    return hr;
  }

  // The registered decoder that claims the extension.
  HRESULT FindDecoderInfo(const wchar_t* pszExtension, IWICBitmapDecoderInfo** ppInfo) {
    *ppInfo = nullptr;
    COMREF<IEnumUnknown> components;
    HRESULT hr = m_factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, &components);
    if (FAILED(hr)) return hr;
    for (;;) {
      COMREF<IUnknown> component;
      ULONG nFetched = 0;
      // The end of the list is answered with the code WIC itself uses when no decoder fits, so
      // tests can expect the same value from both.
      if (components->Next(1, &component, &nFetched) != S_OK) return WINCODEC_ERR_COMPONENTNOTFOUND;
      COMREF<IWICBitmapDecoderInfo> info;
      if (FAILED(component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(&info))))
        continue;
      wchar_t szExtensions[256] = {};
      UINT cch = 0;
      // A decoder whose extension list does not fit into 256 characters, or cannot be read, is
      // passed over and the search goes on.
      if (FAILED(info->GetFileExtensions(256, szExtensions, &cch))) continue;
      // Registered extensions may be in either case. They are lowered here, so pszExtension must
      // be given in lower case.
      for (wchar_t* p = szExtensions; *p != L'\0'; ++p) *p = static_cast<wchar_t>(towlower(*p));
      // Commas around both sides make the match a whole entry: ".ct" is found in ",.ct,.sct," but
      // not in ",.ctx,".
      std::wstring extensions = std::wstring(L",") + szExtensions + L",";
      if (extensions.find(std::wstring(L",") + pszExtension + L",") != std::wstring::npos) {
        *ppInfo = info.p;
        // The reference now belongs to the caller; without this the COMREF would release it on
        // return.
        info.p = nullptr;
        return S_OK;
      }
    }
  }

  // Declared before m_factory because members are destroyed in reverse order: the factory must be
  // released before COM is closed on this thread.
  COMINIT m_com;
  COMREF<IWICImagingFactory> m_factory;
};

// Insists on exactly one frame, so a decoder that reports none or several fails with E_UNEXPECTED
// before a frame is asked for.
HRESULT FirstFrame(IWICBitmapDecoder* pDecoder, IWICBitmapFrameDecode** ppFrame) {
  UINT nFrames = 0;
  HRESULT hr = pDecoder->GetFrameCount(&nFrames);
  if (SUCCEEDED(hr) && nFrames != 1) return E_UNEXPECTED;
  return SUCCEEDED(hr) ? pDecoder->GetFrame(0, ppFrame) : hr;
}

// The frame as WIC's programs read it, with a stride wider than a row.
std::string CompareFrame(IWICBitmapSource* pSource, const IMAGE& expected) {
  // The size and format are checked before the copy because the buffer and the unpacking below are
  // laid out from the expected image. An empty result means that the frame matches.
  UINT nWidth = 0, nHeight = 0;
  WICPixelFormatGUID format{};
  if (FAILED(pSource->GetSize(&nWidth, &nHeight)) || FAILED(pSource->GetPixelFormat(&format)))
    return "no size";
  if (nWidth != expected.nWidth || nHeight != expected.nHeight) {
    return "size " + std::to_string(nWidth) + " x " + std::to_string(nHeight);
  }
  const WICPixelFormatGUID expectedFormat =
      expected.cbPixel == 1 ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat32bppCMYK;
  if (format != expectedFormat) return "not the pixel format of the file's depth";
  // The 5 extra bytes put row starts off any pixel boundary, so a decoder that ignores the stride
  // shifts its rows. The 0xA5 filling makes samples that were never written stand out from zeros.
  const UINT cbStride = nWidth * expected.cbPixel + 5;
  std::vector<BYTE> buffer(static_cast<size_t>(cbStride) * nHeight, 0xA5);
  const HRESULT hr = pSource->CopyPixels(nullptr, cbStride, static_cast<UINT>(buffer.size()), buffer.data());
  if (FAILED(hr)) return "CopyPixels failed";
  return FirstDifference(expected, Packed(buffer, nWidth, nHeight, expected.cbPixel, cbStride));
}

// The number of separations is not derived from the mask, so callers must keep the two in step
// unless they want a header that contradicts itself.
CTFILESPEC Spec(int nPixelsPerLine, int nLines, uint8_t nSeparations, uint8_t byMask, uint8_t byScan) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixelsPerLine;
  spec.nLines = nLines;
  spec.nSeparations = nSeparations;
  spec.bySeparationMask = byMask;
  spec.byScanDirection = byScan;
  return spec;
}

// Holds a way to make the file instead of its bytes, so each file is read or built only when its
// turn comes and the large ones are not all in memory at once.
struct CTCASE {
  std::string name;
  std::function<std::vector<BYTE>()> make;
};

// Only the pointer is captured, so the name must outlive the returned function; the callers pass
// string literals.
std::function<std::vector<BYTE>()> Sample(const char* pszName) {
  return [pszName] { return ReadBytes(std::filesystem::path(CTWIC_SAMPLES) / pszName); };
}
std::function<std::vector<BYTE>()> Built(const CTFILESPEC& spec) {
  return [spec] { return BuildCtFile(spec); };
}

// The samples, then every separation mask once, the eight scan directions
// twice over them and widths odd and even, then the edge sizes.
std::vector<CTCASE> ReferenceFiles() {
  std::vector<CTCASE> files = {
      {"colour chart", Sample("chart.ct")},
      {"colour chart stored by columns", Sample("chart-transposed.ct")},
      {"grey wedge", Sample("wedge.ct")},
  };
  // Mask 5, for example, has two separations, scan direction 5 and 7 pixels a line. Masks 1 to 15
  // give directions 1 to 7 twice but 0 only once, from mask 8; the grey file after the loop brings
  // the second 0.
  for (uint8_t byMask = 1; byMask <= 15; ++byMask) {
    const uint8_t nSeparations = static_cast<uint8_t>(__builtin_popcount(byMask));
    const uint8_t byScan = static_cast<uint8_t>(byMask % 8);
    const int nPixelsPerLine = 6 + byMask % 2;
    files.push_back({"mask " + std::to_string(byMask) + ", scan " + std::to_string(byScan) + ", " +
                         std::to_string(nPixelsPerLine) + " pixels a line",
                     Built(Spec(nPixelsPerLine, 5, nSeparations, byMask, byScan))});
  }
  files.push_back({"grey, scan 0", Built(Spec(8, 5, 1, 8, 0))});
  files.push_back({"one grey pixel", Built(Spec(1, 1, 1, 8, 0))});
  files.push_back({"four separations, 1500 x 1100, bottom line first", Built(Spec(1500, 1100, 4, 15, 1))});
  return files;
}

TEST_F(WICCODEC, IsRegisteredForItsExtensionsTypeAndFormats) {
  COMREF<IWICBitmapDecoderInfo> info;
  ASSERT_EQ(FindDecoderInfo(L".ct", &info), S_OK);
  COMREF<IWICBitmapDecoderInfo> sct;
  // The second extension is searched for separately, so it is enough that some registered decoder
  // claims it.
  ASSERT_EQ(FindDecoderInfo(L".sct", &sct), S_OK);
  wchar_t szMime[64] = {};
  UINT cch = 0;
  ASSERT_EQ(info->GetMimeTypes(64, szMime, &cch), S_OK);
  EXPECT_STREQ(szMime, L"image/x-scitex-ct");
  GUID formats[4] = {};
  UINT nFormats = 0;
  ASSERT_EQ(info->GetPixelFormats(4, formats, &nFormats), S_OK);
  // The count is pinned before the two entries are compared; they may come in either order.
  ASSERT_EQ(nFormats, 2u);
  EXPECT_TRUE((formats[0] == GUID_WICPixelFormat32bppCMYK && formats[1] == GUID_WICPixelFormat8bppGray) ||
              (formats[1] == GUID_WICPixelFormat32bppCMYK && formats[0] == GUID_WICPixelFormat8bppGray));
  // What a decoder says of itself is what the registry says.
  GUID container{};
  ASSERT_EQ(info->GetContainerFormat(&container), S_OK);
  COMREF<IWICBitmapDecoder> decoder;
  ASSERT_EQ(DecodeFile(std::filesystem::path(CTWIC_SAMPLES) / "chart.ct", &decoder), S_OK);
  GUID decoderContainer{};
  ASSERT_EQ(decoder->GetContainerFormat(&decoderContainer), S_OK);
  // The container and class ids are read once through the enumerated registration and once through
  // a decoder that WIC chose by itself, so equal ids show that both ways lead to the same codec.
  EXPECT_EQ(decoderContainer, container);
  COMREF<IWICBitmapDecoderInfo> ownInfo;
  ASSERT_EQ(decoder->GetDecoderInfo(&ownInfo), S_OK);
  CLSID clsid{}, ownClsid{};
  ASSERT_EQ(info->GetCLSID(&clsid), S_OK);
  ASSERT_EQ(ownInfo->GetCLSID(&ownClsid), S_OK);
  EXPECT_EQ(clsid, ownClsid);
}

TEST_F(WICCODEC, DecodesEveryFileByNameByContentAndFromStreamsAsTheHostLibraryImports) {
  for (const CTCASE& file : ReferenceFiles()) {
    SCOPED_TRACE(file.name);
    // Kept for the whole pass, because the memory stream further down still reads from this
    // vector.
    const std::vector<BYTE> bytes = file.make();
    double dDpiX = 0, dDpiY = 0;
    const IMAGE expected = HostImport(bytes, 0, 0, &dDpiX, &dDpiY);
    // The right name, a misleading one, and none: the mark decides.
    for (const char* pszName : {"image.ct", "image.SCT", "image.png", "image"}) {
      SCOPED_TRACE(pszName);
      // The same few names are written again for every file; the decoder and frame of the previous
      // pass have been released by then.
      WriteBytes(Scratch() / pszName, bytes);
      COMREF<IWICBitmapDecoder> decoder;
      ASSERT_EQ(DecodeFile(Scratch() / pszName, &decoder), S_OK);
      COMREF<IWICBitmapFrameDecode> frame;
      ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
      EXPECT_EQ(CompareFrame(frame.p, expected), "");
      double dX = 0, dY = 0;
      ASSERT_EQ(frame->GetResolution(&dX, &dY), S_OK);
      // The expected values come from the host library's info, and only a few units in the last
      // place may differ, so rounding the resolution would fail.
      EXPECT_DOUBLE_EQ(dX, dDpiX);
      EXPECT_DOUBLE_EQ(dY, dDpiY);
    }
    COMREF<IWICStream> stream;
    COMREF<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecodeBytes(bytes, &decoder, &stream), S_OK);
    COMREF<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
    EXPECT_EQ(CompareFrame(frame.p, expected), "");
    // Frames count from 0, so 1 is the first index past the only frame.
    COMREF<IWICBitmapFrameDecode> missing;
    EXPECT_EQ(decoder->GetFrame(1, &missing), WINCODEC_ERR_FRAMEMISSING);
  }
}

TEST_F(WICCODEC, CopiesAnyRectangleWithAnyStride) {
  for (const char* pszFile : {"chart.ct", "chart-transposed.ct", "wedge.ct"}) {
    SCOPED_TRACE(pszFile);
    const std::vector<BYTE> bytes = ReadBytes(std::filesystem::path(CTWIC_SAMPLES) / pszFile);
    const IMAGE image = HostImport(bytes);
    COMREF<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecodeFile(std::filesystem::path(CTWIC_SAMPLES) / pszFile, &decoder), S_OK);
    COMREF<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
    const INT w = static_cast<INT>(image.nWidth), h = static_cast<INT>(image.nHeight);
    // The first pixel, the last pixel, a piece inside, a whole row, a whole column and everything
    // but the border.
    const WICRect rects[] = {{0, 0, 1, 1},     {w - 1, h - 1, 1, 1}, {3, 2, 7, 5},
                             {0, h / 2, w, 1}, {w / 3, 0, 1, h},     {1, 1, w - 2, h - 2}};
    for (const WICRect& rc : rects) {
      for (const UINT cbExtra : {0u, 1u, 64u}) {
        SCOPED_TRACE(std::to_string(rc.X) + "," + std::to_string(rc.Y) + " " + std::to_string(rc.Width) +
                     " x " + std::to_string(rc.Height) + ", stride +" + std::to_string(cbExtra));
        const UINT cbStride = rc.Width * image.cbPixel + cbExtra;
        // Exactly the bytes the rows need: the last row's stride is not asked for.
        std::vector<BYTE> buffer(static_cast<size_t>(cbStride) * (rc.Height - 1) + rc.Width * image.cbPixel);
        // For 7 by 5 pixels at 4 bytes with one extra byte, a row is 28 bytes and the stride 29,
        // so the buffer holds 29 * 4 + 28 = 144 bytes. A decoder that demands stride times height,
        // 145, fails here.
        ASSERT_EQ(frame->CopyPixels(&rc, cbStride, static_cast<UINT>(buffer.size()), buffer.data()), S_OK);
        EXPECT_EQ(
            FirstDifference(Crop(image, rc), Packed(buffer, rc.Width, rc.Height, image.cbPixel, cbStride)),
            "");
      }
    }
  }
}

TEST_F(WICCODEC, ReadsALargeFileBandByBandOnTwoThreads) {
  const std::vector<BYTE> bytes = BuildCtFile(Spec(1500, 1100, 4, 15, 1));
  const IMAGE image = HostImport(bytes);
  WriteBytes(Scratch() / "large.ct", bytes);
  COMREF<IWICBitmapDecoder> decoder;
  ASSERT_EQ(DecodeFile(Scratch() / "large.ct", &decoder), S_OK);
  COMREF<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
  const UINT cbRow = image.nWidth * image.cbPixel;
  // One buffer for both threads. No lock is needed for it because the bands do not overlap; what
  // the test strains is the one frame object they share.
  std::vector<BYTE> rows(image.bytes.size());
  // Bands of 64 rows, the even ones on one thread, the odd on another.
  const auto readBands = [&](UINT nFirst, HRESULT* pResult) {
    // The fixture's COMINIT belongs to the main thread, so each worker has to enter COM itself.
    COMINIT com;
    *pResult = S_OK;
    // Each thread steps over the other's band: one takes rows 0, 128, 256 and so on, the other 64,
    // 192, 320. A failed copy ends that thread's loop and stays in its result.
    for (UINT nTop = nFirst * 64; nTop < image.nHeight && SUCCEEDED(*pResult); nTop += 128) {
      // The last band is shorter: with 1100 rows it starts at 1088 and has 12.
      const UINT nRows = std::min(64u, image.nHeight - nTop);
      const WICRect rc{0, static_cast<INT>(nTop), static_cast<INT>(image.nWidth), static_cast<INT>(nRows)};
      *pResult =
          frame->CopyPixels(&rc, cbRow, cbRow * nRows, rows.data() + static_cast<size_t>(nTop) * cbRow);
    }
  };
  HRESULT hrEven = E_FAIL, hrOdd = E_FAIL;
  std::thread even(readBands, 0u, &hrEven);
  std::thread odd(readBands, 1u, &hrOdd);
  // Both threads must have ended before the results and the rows are read, and before the frame is
  // released.
  even.join();
  odd.join();
  EXPECT_EQ(hrEven, S_OK);
  EXPECT_EQ(hrOdd, S_OK);
  EXPECT_EQ(FirstDifference(image, rows), "");
}

TEST_F(WICCODEC, RefusesBadRectanglesStridesAndBuffers) {
  COMREF<IWICBitmapDecoder> decoder;
  ASSERT_EQ(DecodeFile(std::filesystem::path(CTWIC_SAMPLES) / "chart.ct", &decoder), S_OK);
  COMREF<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
  UINT nWidth = 0, nHeight = 0;
  ASSERT_EQ(frame->GetSize(&nWidth, &nHeight), S_OK);
  const INT w = static_cast<INT>(nWidth), h = static_cast<INT>(nHeight);
  // Four bytes a pixel and 64 to spare, so the cases that pass cbAll fail for their rectangle or
  // stride and not for want of room, except the one with the huge stride.
  std::vector<BYTE> buffer(nWidth * nHeight * 4 + 64);
  const UINT cbAll = static_cast<UINT>(buffer.size());
  // At 4 bytes a pixel, 4 pixels need a stride of 16, so 15 is refused; two such rows need 32
  // bytes, so 31 is one too few. In the last case the fifth row would start at 4 * 0x40000000,
  // which is 2^32: a 32-bit product would wrap to 0 and make the buffer look large enough.
  const struct {
    WICRect rc;
    UINT cbStride;
    UINT cbBuffer;
    HRESULT hr;
  } cases[] = {
      {{-1, 0, 2, 2}, 8, cbAll, E_INVALIDARG},
      {{0, 0, w + 1, 1}, (nWidth + 1) * 4, cbAll, E_INVALIDARG},
      {{0, h - 1, 1, 2}, 4, cbAll, E_INVALIDARG},
      {{w, 0, 1, 1}, 4, cbAll, E_INVALIDARG},
      {{0, 0, 4, 2}, 15, cbAll, E_INVALIDARG},  // stride less than a row
      {{0, 0, 4, 2}, 16, 31, WINCODEC_ERR_INSUFFICIENTBUFFER},
      {{0, 0, w, h}, 0x40000000, cbAll, WINCODEC_ERR_INSUFFICIENTBUFFER},  // rows past 4 GiB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rc.X) + "," + std::to_string(c.rc.Y) + " " + std::to_string(c.rc.Width) +
                 " x " + std::to_string(c.rc.Height));
    EXPECT_EQ(frame->CopyPixels(&c.rc, c.cbStride, c.cbBuffer, buffer.data()), c.hr);
  }
  // The rectangle, stride and size are all valid here, so the null buffer alone has to cause the
  // refusal.
  EXPECT_EQ(frame->CopyPixels(nullptr, nWidth * 4, cbAll, nullptr), E_INVALIDARG);
}

TEST_F(WICCODEC, SourceTransformGivesTheHostLibrarysAveragedReduction) {
  for (const char* pszFile : {"chart.ct", "chart-transposed.ct", "wedge.ct"}) {
    SCOPED_TRACE(pszFile);
    const std::vector<BYTE> bytes = ReadBytes(std::filesystem::path(CTWIC_SAMPLES) / pszFile);
    COMREF<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecodeFile(std::filesystem::path(CTWIC_SAMPLES) / pszFile, &decoder), S_OK);
    COMREF<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
    COMREF<IWICBitmapSourceTransform> transform;
    // Viewers ask the frame for this interface to get small images straight from the decoder, so
    // the frame object has to offer it beside IWICBitmapFrameDecode.
    ASSERT_EQ(frame->QueryInterface(IID_IWICBitmapSourceTransform, reinterpret_cast<void**>(&transform)),
              S_OK);
    UINT nWidth = 0, nHeight = 0;
    ASSERT_EQ(frame->GetSize(&nWidth, &nHeight), S_OK);
    WICPixelFormatGUID native{};
    ASSERT_EQ(frame->GetPixelFormat(&native), S_OK);

    // Any smaller size as asked; never larger, never zero.
    const struct {
      // The first pair is what is asked and the second what must come back. Each side is limited
      // on its own: a width of 0 is raised to 1 while twice the height is lowered to the full
      // height.
      UINT nAskWidth, nAskHeight, nWidth, nHeight;
    } sizes[] = {{nWidth / 2, nHeight / 3, nWidth / 2, nHeight / 3},
                 {1, 1, 1, 1},
                 {0, nHeight * 2, 1, nHeight},
                 {nWidth, nHeight, nWidth, nHeight}};
    for (const auto& size : sizes) {
      UINT w = size.nAskWidth, h = size.nAskHeight;
      // The call overwrites w and h with the size it can deliver, and the rest of the pass works
      // with that answer.
      ASSERT_EQ(transform->GetClosestSize(&w, &h), S_OK);
      EXPECT_EQ(w, size.nWidth);
      EXPECT_EQ(h, size.nHeight);
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const IMAGE expected = HostImport(bytes, static_cast<int>(w), static_cast<int>(h));
      std::vector<BYTE> buffer(expected.bytes.size());
      WICPixelFormatGUID format = native;
      // The buffer has exactly the expected size, so the decoder must pack its rows with the
      // stride given and ask for nothing more.
      ASSERT_EQ(transform->CopyPixels(nullptr, w, h, &format, WICBitmapTransformRotate0, w * expected.cbPixel,
                                      static_cast<UINT>(buffer.size()), buffer.data()),
                S_OK);
      EXPECT_EQ(FirstDifference(expected, buffer), "");
      // A rectangle of the reduced image.
      if (w > 2 && h > 2) {
        // The rectangle is counted in pixels of the reduced image, so the result must equal a crop
        // of the expected reduction.
        const WICRect rc{1, 1, static_cast<INT>(w - 2), static_cast<INT>(h - 2)};
        const IMAGE crop = Crop(expected, rc);
        std::vector<BYTE> part(crop.bytes.size());
        // A null format has to be accepted and to mean the frame's own format.
        ASSERT_EQ(
            transform->CopyPixels(&rc, w, h, nullptr, WICBitmapTransformRotate0, rc.Width * expected.cbPixel,
                                  static_cast<UINT>(part.size()), part.data()),
            S_OK);
        EXPECT_EQ(FirstDifference(crop, part), "");
      }
    }

    WICPixelFormatGUID closest = GUID_WICPixelFormat32bppBGRA;
    // The value goes in as the wish and comes out as the answer: asked for BGRA, the transform
    // must offer the native format, as it reduces but does not convert colours.
    ASSERT_EQ(transform->GetClosestPixelFormat(&closest), S_OK);
    EXPECT_EQ(closest, native);
    BOOL bSupported = FALSE;
    ASSERT_EQ(transform->DoesSupportTransform(WICBitmapTransformRotate0, &bSupported), S_OK);
    EXPECT_TRUE(bSupported);
    // The flag still holds TRUE from the call before, so the decoder has to write FALSE for the
    // rotation.
    ASSERT_EQ(transform->DoesSupportTransform(WICBitmapTransformRotate90, &bSupported), S_OK);
    EXPECT_FALSE(bSupported);
    std::vector<BYTE> buffer(nWidth * nHeight * 4);
    WICPixelFormatGUID bgra = GUID_WICPixelFormat32bppBGRA;
    // Named outright, a format other than the native one is an error and is not silently replaced.
    EXPECT_EQ(transform->CopyPixels(nullptr, nWidth, nHeight, &bgra, WICBitmapTransformRotate0, nWidth * 4,
                                    static_cast<UINT>(buffer.size()), buffer.data()),
              WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    // GetClosestSize limits a size that is too large, but CopyPixels must refuse it, even by one
    // pixel.
    EXPECT_EQ(transform->CopyPixels(nullptr, nWidth + 1, nHeight, nullptr, WICBitmapTransformRotate0,
                                    nWidth * 8, static_cast<UINT>(buffer.size()), buffer.data()),
              E_INVALIDARG);
  }
}

TEST_F(WICCODEC, ConvertsToBgraForViewers) {
  for (const char* pszFile : {"chart.ct", "wedge.ct"}) {
    SCOPED_TRACE(pszFile);
    const std::vector<BYTE> bytes = ReadBytes(std::filesystem::path(CTWIC_SAMPLES) / pszFile);
    const IMAGE native = HostImport(bytes);
    COMREF<IWICBitmapDecoder> decoder;
    ASSERT_EQ(DecodeFile(std::filesystem::path(CTWIC_SAMPLES) / pszFile, &decoder), S_OK);
    COMREF<IWICBitmapFrameDecode> frame;
    ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
    COMREF<IWICBitmapSource> bgra;
    // WIC puts its own converter over the frame, so this checks that the pixel format the codec
    // declares leads to the right colours.
    ASSERT_EQ(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, &bgra), S_OK);
    std::vector<BYTE> pixels(static_cast<size_t>(native.nWidth) * native.nHeight * 4);
    ASSERT_EQ(bgra->CopyPixels(nullptr, native.nWidth * 4, static_cast<UINT>(pixels.size()), pixels.data()),
              S_OK);
    // Each pixel is its grey level, or its inks as light: no ink white, all ink black.
    int nWorst = 0;
    for (size_t i = 0; i < static_cast<size_t>(native.nWidth) * native.nHeight; ++i) {
      const BYTE* pIn = native.bytes.data() + i * native.cbPixel;
      const BYTE* pOut = pixels.data() + i * 4;
      EXPECT_EQ(pOut[3], 255);
      for (int c = 0; c < 3; ++c) {
        // BGRA runs blue, green, red while the inks run cyan, magenta, yellow, black, so output c
        // belongs to ink 2 - c. With both the ink and black at 51 the result is 204 * 204 / 255 =
        // 163. Grey repeats its one sample in all three.
        const int nExpected = native.cbPixel == 1 ? pIn[0] : (255 - pIn[2 - c]) * (255 - pIn[3]) / 255;
        nWorst = std::max(nWorst, std::abs(pOut[c] - nExpected));
      }
    }
    // One step of difference is allowed, because the integer division above cuts off where the
    // converter may round.
    EXPECT_LE(nWorst, 1);
  }
}

// A file of the fixture with some bytes changed, or cut to a length.
std::vector<BYTE> Damaged(std::function<void(std::vector<BYTE>*)> change) {
  // The starting file is valid and built afresh for each call: 9 pixels by 4 lines, three
  // separations under mask 7, scan direction 0. The change gets a pointer so that it can shorten
  // the vector as well as alter bytes.
  std::vector<BYTE> bytes = BuildCtFile(Spec(9, 4, 3, 7, 0));
  change(&bytes);
  return bytes;
}

TEST_F(WICCODEC, DamagedFilesFailWithWicCodes) {
  // The code tells what is wrong: BADIMAGE for a sound header with too little data after it,
  // BADHEADER for a header that is short or has a value out of range. Mask 7 has three bits, so a
  // count of 2 contradicts it.
  const struct {
    const char* pszName;
    std::vector<BYTE> bytes;
    HRESULT hr;
  } cases[] = {
      {"cut in the image data", Damaged([](auto* p) { p->resize(p->size() - 1); }), WINCODEC_ERR_BADIMAGE},
      {"the header alone", Damaged([](auto* p) { p->resize(CTHOST_HEADER_SIZE); }), WINCODEC_ERR_BADIMAGE},
      {"cut in the header", Damaged([](auto* p) { p->resize(100); }), WINCODEC_ERR_BADHEADER},
      {"scan direction 9", Damaged([](auto* p) { (*p)[1080] = 9; }), WINCODEC_ERR_BADHEADER},
      {"units 2", Damaged([](auto* p) { (*p)[1024] = 2; }), WINCODEC_ERR_BADHEADER},
      // Headers the filter cannot take, not malformed ones.
      {"separations not the mask's", Damaged([](auto* p) { (*p)[1025] = 2; }),
       WINCODEC_ERR_UNSUPPORTEDOPERATION},
      {"lines not a number", Damaged([](auto* p) { (*p)[1060] = 'x'; }), WINCODEC_ERR_UNSUPPORTEDOPERATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    WriteBytes(Scratch() / "damaged.ct", c.bytes);
    COMREF<IWICBitmapDecoder> decoder;
    // Opening the file must already fail, even when only the last byte of image data is missing,
    // so a program never gets a decoder for it.
    EXPECT_EQ(DecodeFile(Scratch() / "damaged.ct", &decoder), c.hr);
    EXPECT_EQ(decoder.p, nullptr);
    COMREF<IWICStream> stream;
    COMREF<IWICBitmapDecoder> fromStream;
    EXPECT_EQ(DecodeBytes(c.bytes, &fromStream, &stream), c.hr);

    // The decoder itself says it cannot decode the file, and why.
    COMREF<IWICBitmapDecoderInfo> info;
    ASSERT_EQ(FindDecoderInfo(L".ct", &info), S_OK);
    COMREF<IWICBitmapDecoder> direct;
    // Made from its registration, the decoder is reached without WIC's search in between, so its
    // own answers can be checked.
    ASSERT_EQ(info->CreateInstance(&direct), S_OK);
    COMREF<IWICStream> again;
    ASSERT_EQ(m_factory->CreateStream(&again), S_OK);
    ASSERT_EQ(
        again->InitializeFromMemory(const_cast<BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size())),
        S_OK);
    // Starts with a value other than 0, so the decoder must really write its answer.
    DWORD dwCapability = 0xFFFF;
    // A file it cannot decode is an answer, not a failure of the call: S_OK with no capability
    // set.
    EXPECT_EQ(direct->QueryCapability(again.p, &dwCapability), S_OK);
    EXPECT_EQ(dwCapability, 0u);
    EXPECT_EQ(direct->Initialize(again.p, WICDecodeMetadataCacheOnDemand), c.hr);
    COMREF<IErrorInfo> error;
    // GetErrorInfo hands over the current thread's error object and clears it, so it has to be
    // called right after the failing Initialize.
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    BSTR description = nullptr;
    ASSERT_EQ(error->GetDescription(&description), S_OK);
    // The wording is left open; only a description longer than 10 characters is asked for.
    EXPECT_GT(SysStringLen(description), 10u);
    SysFreeString(description);
    UINT nFrames = 0;
    // A failed Initialize must leave the decoder as if it had never been called.
    EXPECT_EQ(direct->GetFrameCount(&nFrames), WINCODEC_ERR_NOTINITIALIZED);
  }
  // Bytes without the mark are not this codec's to decline: WIC finds no decoder.
  for (const auto& bytes : {Damaged([](auto* p) { (*p)[80] = 'X'; }), std::vector<BYTE>()}) {
    // Byte 80 belongs to the mark, so changing it makes the file foreign although the rest is
    // intact. The empty file is treated alike: the extension alone does not bring the codec in.
    WriteBytes(Scratch() / "nomark.ct", bytes);
    COMREF<IWICBitmapDecoder> decoder;
    EXPECT_EQ(DecodeFile(Scratch() / "nomark.ct", &decoder), WINCODEC_ERR_COMPONENTNOTFOUND);
  }
}

TEST_F(WICCODEC, AnswersQueryCapabilityWithoutMovingTheStream) {
  const std::vector<BYTE> bytes = ReadBytes(std::filesystem::path(CTWIC_SAMPLES) / "chart-transposed.ct");
  COMREF<IWICBitmapDecoderInfo> info;
  ASSERT_EQ(FindDecoderInfo(L".ct", &info), S_OK);
  COMREF<IWICBitmapDecoder> decoder;
  ASSERT_EQ(info->CreateInstance(&decoder), S_OK);
  COMREF<IWICStream> stream;
  ASSERT_EQ(m_factory->CreateStream(&stream), S_OK);
  ASSERT_EQ(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
            S_OK);
  LARGE_INTEGER liAt{};
  // A start other than 0 is needed, since a decoder that simply rewinds the stream would pass from
  // 0.
  liAt.QuadPart = 7;
  ASSERT_EQ(stream->Seek(liAt, STREAM_SEEK_SET, nullptr), S_OK);
  DWORD dwCapability = 0;
  ASSERT_EQ(decoder->QueryCapability(stream.p, &dwCapability), S_OK);
  EXPECT_EQ(dwCapability, static_cast<DWORD>(WICBitmapDecoderCapabilityCanDecodeAllImages |
                                             WICBitmapDecoderCapabilityCanDecodeSomeImages));
  ULARGE_INTEGER uliNow{};
  // Moving by nothing from the current place only reports the position.
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &uliNow), S_OK);
  EXPECT_EQ(uliNow.QuadPart, 7u);
  // Decoded from wherever the stream stands, once.
  ASSERT_EQ(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand), S_OK);
  // A decoder object serves one stream for its lifetime, so a second Initialize is refused even
  // with the same stream.
  EXPECT_EQ(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand), WINCODEC_ERR_WRONGSTATE);
  COMREF<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
  // The stream stood at byte 7 when Initialize was called, yet the frame equals the import of the
  // whole file.
  EXPECT_EQ(CompareFrame(frame.p, HostImport(bytes)), "");
}

// Bytes in memory whose reads fail once they reach nFailAt, as a network
// share or a removed drive does.
class FAILINGSTREAM final : public IStream {
 public:
  FAILINGSTREAM(std::vector<BYTE> bytes, ULONGLONG nFailAt) : m_bytes(std::move(bytes)), m_nFailAt(nFailAt) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // The three interfaces form one line of inheritance, so a single pointer serves them all.
    // Other requests set the result to null, as COM requires.
    if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    // Counted with interlocked operations because WIC may keep and release the stream on other
    // threads.
    return static_cast<ULONG>(InterlockedIncrement(&m_nReferences));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&m_nReferences);
    if (n == 0) delete this;
    // The count is returned from the local copy, because the object may be gone by now.
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // A read that would pass the limit fails as a whole: nothing is copied and the position stays.
    // With a limit of 100, reading 100 bytes from the start works and 101 does not.
    if (m_nPosition + cb > m_nFailAt) return STG_E_READFAULT;
    // The inner minimum keeps the subtraction from going below zero when the position is past the
    // end; the read then yields 0 bytes.
    const ULONG cbRead = static_cast<ULONG>(
        std::min<ULONGLONG>(cb, m_bytes.size() - std::min<ULONGLONG>(m_nPosition, m_bytes.size())));
    std::memcpy(pv, m_bytes.data() + m_nPosition, cbRead);
    m_nPosition += cbRead;
    if (pcbRead != nullptr) *pcbRead = cbRead;
    // A short read at the end of the data is S_FALSE, which still counts as success, so callers
    // have to look at the count.
    return cbRead == cb ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD dwOrigin, ULARGE_INTEGER* pNew) override {
    const LONGLONG nBase = dwOrigin == STREAM_SEEK_SET   ? 0
                           : dwOrigin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(m_nPosition)
                                                         : static_cast<LONGLONG>(m_bytes.size());
    // A move to before the start is refused and leaves the position as it was. Past the end is
    // allowed, as for other streams.
    if (nBase + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    m_nPosition = static_cast<ULONGLONG>(nBase + move.QuadPart);
    if (pNew != nullptr) pNew->QuadPart = m_nPosition;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pStat, DWORD) override {
    *pStat = STATSTG{};
    pStat->type = STGTY_STREAM;
    // The full length is reported although the reads fail earlier, so a check of the file's size
    // passes and the trouble shows only on reading.
    pStat->cbSize.QuadPart = m_bytes.size();
    return S_OK;
  }
  // The stream is for reading only: the calls that would change it are denied, while Commit
  // succeeds because there is nothing to write.
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  // Starts at one for whoever creates the object, so the pointer from new can be put into a COMREF
  // without another AddRef.
  LONG m_nReferences = 1;
  std::vector<BYTE> m_bytes;
  ULONGLONG m_nFailAt;
  ULONGLONG m_nPosition = 0;
};

TEST_F(WICCODEC, AStreamThatFailsFailsTheDecodeWithAReadError) {
  const std::vector<BYTE> bytes = BuildCtFile(Spec(40, 30, 4, 15, 0));
  // Failing in the header, no decoder takes the stream.
  COMREF<IStream> cutInHeader;
  // The COMREF takes over the reference the constructor made; WIC adds its own where it keeps the
  // stream.
  cutInHeader.p = new FAILINGSTREAM(bytes, 100);
  COMREF<IWICBitmapDecoder> none;
  // Only failure is asked for, not a certain code, since WIC tries its decoders in turn and the
  // answer is WIC's own.
  EXPECT_TRUE(FAILED(
      m_factory->CreateDecoderFromStream(cutInHeader.p, nullptr, WICDecodeMetadataCacheOnDemand, &none)));

  // Failing in the fourth stored line: the rows before it copy, the whole frame cannot.
  COMREF<IStream> cutInRows;
  cutInRows.p = new FAILINGSTREAM(bytes, 2048 + 80 * 4 * 3);
  COMREF<IWICBitmapDecoder> decoder;
  ASSERT_EQ(
      m_factory->CreateDecoderFromStream(cutInRows.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder),
      S_OK);
  COMREF<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(FirstFrame(decoder.p, &frame), S_OK);
  std::vector<BYTE> pixels(40 * 30 * 4);
  const WICRect rcTop{0, 0, 40, 2};
  // Opening and copying the first two rows have to work although later reads fail, so the decoder
  // may not depend on the whole image being read in advance.
  EXPECT_EQ(frame->CopyPixels(&rcTop, 160, static_cast<UINT>(pixels.size()), pixels.data()), S_OK);
  // The null rectangle asks for the whole frame. The read error must reach the caller as WIC's
  // stream code, not as damage to the image.
  EXPECT_EQ(frame->CopyPixels(nullptr, 160, static_cast<UINT>(pixels.size()), pixels.data()),
            WINCODEC_ERR_STREAMREAD);
}

// Run after regsvr32 /u: no decoder is left for CT files.
TEST_F(WICCODEC, Unregistered) {
  COMREF<IWICBitmapDecoderInfo> info;
  // FindDecoderInfo gives this code when the list runs out or cannot be stepped through, so no
  // remaining decoder was found to claim ".ct".
  EXPECT_EQ(FindDecoderInfo(L".ct", &info), WINCODEC_ERR_COMPONENTNOTFOUND);
  for (const char* pszFile : {"chart.ct", "wedge.ct"}) {
    COMREF<IWICBitmapDecoder> decoder;
    // The samples are intact CT files, so the refusal comes from the absent codec and also shows
    // that no other installed decoder takes them.
    EXPECT_EQ(DecodeFile(std::filesystem::path(CTWIC_SAMPLES) / pszFile, &decoder),
              WINCODEC_ERR_COMPONENTNOTFOUND);
  }
}

}  // namespace
