// PNM fuzzer: ctconv's reader of PGM, PPM and PAM files, bytes in, rows out,
// through the reader interface every input format shares (the bytes are a
// file in memory). A decoded image must have a size, a kind and rows of its
// stride, no more samples than the input has bits (so no buffer is sized
// beyond what the file justifies); written back as PNM or PAM and read again
// it must come back the same. A failure must be one of a reader's reasons.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/platform/input_file.h"

namespace {

int g_nBlackImages = 0;

struct DECODED {
  CTCONVSTATUS status;
  IMAGEINFO info;
  std::vector<uint8_t> pixels;  // the rows read, from the top
};

// The bytes as a file only this process sees, read with the PNM reader.
DECODED Decode(const uint8_t* pData, size_t cbData) {
  DECODED decoded;
  const int fd = memfd_create("pnm", 0);
  FUZZ_CHECK(fd >= 0, "memfd_create failed");
  for (size_t cbDone = 0; cbDone < cbData;) {
    const ssize_t cb = write(fd, pData + cbDone, cbData - cbDone);
    FUZZ_CHECK(cb > 0, "writing the memory file failed");
    cbDone += static_cast<size_t>(cb);
  }
  INPUTFILE input;
  decoded.status = input.Open("/proc/self/fd/" + std::to_string(fd), kDefaultMemoryBudget);
  FUZZ_CHECK(decoded.status.Ok(), "the memory file does not open: %d", decoded.status.nCode);
  std::unique_ptr<IMAGEREADER> pReader;
  decoded.status = OpenPnmReader(&input, READOPTIONS(), &pReader);
  if (decoded.status.Ok()) {
    decoded.info = pReader->Info();
    const IMAGEINFO& info = decoded.info;
    FUZZ_CHECK(info.nWidth > 0 && info.nHeight > 0, "described as %d x %d", info.nWidth,
               info.nHeight);
    FUZZ_CHECK(info.kind == PIXELKIND::GREY || info.kind == PIXELKIND::RGB ||
                   info.kind == PIXELKIND::CMYK,
               "described as kind %d", static_cast<int>(info.kind));
    // Every sample takes at least one bit of the input (a bilevel one, packed).
    const uint64_t cbPixels = uint64_t{info.Stride()} * static_cast<uint64_t>(info.nHeight);
    FUZZ_CHECK(cbPixels <= 8 * uint64_t{cbData}, "%llu bytes of pixels promised by %zu bytes of input",
               static_cast<unsigned long long>(cbPixels), cbData);
    decoded.pixels.resize(cbPixels);
    for (int32_t y = 0; y < info.nHeight && decoded.status.Ok(); ++y) {
      decoded.status = pReader->ReadRow(decoded.pixels.data() + info.Stride() * y);
    }
  }
  close(fd);
  return decoded;
}

// The rows as StartPnmWriter writes them, in memory.
std::vector<uint8_t> WrittenBack(const DECODED& image, bool bPam) {
  char* pBuffer = nullptr;
  size_t cbBuffer = 0;
  FILE* pStream = open_memstream(&pBuffer, &cbBuffer);
  FUZZ_CHECK(pStream != nullptr, "open_memstream failed");
  {
    std::unique_ptr<IMAGEWRITER> pWriter;
    CTCONVSTATUS status = StartPnmWriter(image.info, bPam, pStream, &pWriter);
    for (int32_t y = 0; y < image.info.nHeight && status.Ok(); ++y) {
      status = pWriter->WriteRow(image.pixels.data() + image.info.Stride() * y);
    }
    if (status.Ok()) status = pWriter->Finish();
    FUZZ_CHECK(status.Ok(), "writing the image back failed with code %d", status.nCode);
  }
  FUZZ_CHECK(std::fclose(pStream) == 0, "closing the memory stream failed");
  std::vector<uint8_t> bytes(pBuffer, pBuffer + cbBuffer);
  std::free(pBuffer);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
  const DECODED image = Decode(pData, cbData);
  if (!image.status.Ok()) {
    const int nCode = image.status.nCode;
    FUZZ_CHECK(nCode == CTCONV_BADIMAGE || nCode == CTCONV_UNSUPPORTEDIMAGE ||
                   nCode == CTCONV_TRUNCATED || nCode == CTCONV_TOOLARGE,
               "the reader failed with code %d", nCode);
    return 0;
  }
  // Every byte steers a branch, so an unset one shows under valgrind.
  uint64_t nSum = 0;
  for (uint8_t by : image.pixels) nSum += by;
  if (nSum == 0) ++g_nBlackImages;

  for (bool bPam : {false, true}) {
    if (!bPam && image.info.kind == PIXELKIND::CMYK) continue;  // PGM and PPM hold no ink
    const std::vector<uint8_t> written = WrittenBack(image, bPam);
    const DECODED again = Decode(written.data(), written.size());
    FUZZ_CHECK(again.status.Ok(), "the image written back as %s reads with code %d",
               bPam ? "PAM" : "PNM", again.status.nCode);
    FUZZ_CHECK(again.info.nWidth == image.info.nWidth && again.info.nHeight == image.info.nHeight &&
                   again.info.kind == image.info.kind && again.pixels == image.pixels,
               "the image written back as %s reads as another image", bPam ? "PAM" : "PNM");
  }
  return 0;
}
