// Image fuzzer: ctconv's TIFF and PNG readers (libtiff and libpng below our
// own checks), bytes in, rows out, through the reader interface every input
// format shares, on a budget of 64 MiB. Whatever a file claims, it must be
// refused by its size or read row by row without any allocation beyond the
// budget (libFuzzer's malloc limit catches one); a decoded image must have a
// size and a kind; a failure must be one of a reader's reasons.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/platform/input_file.h"

namespace {

constexpr uint64_t kBudget = uint64_t{64} << 20;

int g_nBlackRows = 0;

CTCONVSTATUS ReadImage(INPUTFILE* pInput) {
  READOPTIONS options;
  options.cbBudget = kBudget;
  std::unique_ptr<IMAGEREADER> pReader;
  CTCONVSTATUS status = OpenImageReader(pInput, 0, options, &pReader);
  if (!status.Ok()) return status;
  const IMAGEINFO& info = pReader->Info();
  FUZZ_CHECK(info.nWidth > 0 && info.nHeight > 0, "described as %d x %d", info.nWidth, info.nHeight);
  FUZZ_CHECK(info.kind == PIXELKIND::GREY || info.kind == PIXELKIND::RGB || info.kind == PIXELKIND::CMYK,
             "described as kind %d", static_cast<int>(info.kind));
  FUZZ_CHECK(info.Stride() <= kBudget, "a row of %zu bytes passed a budget of %llu", info.Stride(),
             static_cast<unsigned long long>(kBudget));
  std::vector<uint8_t> row(info.Stride());
  for (int32_t y = 0; y < info.nHeight && status.Ok(); ++y) {
    status = pReader->ReadRow(row.data());
    // Every byte steers a branch, so an unset one shows under valgrind.
    uint64_t nSum = 0;
    for (uint8_t by : row) nSum += by;
    if (status.Ok() && nSum == 0) ++g_nBlackRows;
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
  const int fd = memfd_create("image", 0);
  FUZZ_CHECK(fd >= 0, "memfd_create failed");
  for (size_t cbDone = 0; cbDone < cbData;) {
    const ssize_t cb = write(fd, pData + cbDone, cbData - cbDone);
    FUZZ_CHECK(cb > 0, "writing the memory file failed");
    cbDone += static_cast<size_t>(cb);
  }
  {
    INPUTFILE input;
    CTCONVSTATUS status = input.Open("/proc/self/fd/" + std::to_string(fd), kBudget);
    FUZZ_CHECK(status.Ok(), "the memory file does not open: %d", status.nCode);
    if (input.Format() == FORMAT::TIFF || input.Format() == FORMAT::PNG) {
      status = ReadImage(&input);
      const int nCode = status.nCode;
      FUZZ_CHECK(nCode == CTCONV_OK || nCode == CTCONV_BADIMAGE || nCode == CTCONV_UNSUPPORTEDIMAGE ||
                     nCode == CTCONV_TRUNCATED || nCode == CTCONV_TOOLARGE || nCode == CTCONV_PAGE,
                 "the reader failed with code %d", nCode);
    }
  }
  close(fd);
  return 0;
}
