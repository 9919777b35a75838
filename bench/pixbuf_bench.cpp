// The desktop loader against the host library alone, on one large CMYK CT
// file: what gdk-pixbuf's load adds to the host's own import. Run by
// scripts/bench-pixbuf.sh, which makes the file, registers the loader in a
// private loaders cache and MIME database, and times ctconv on the same file.
//   pixbuf_bench --make-ct=PATH [--size=N]   write the file and stop
//   pixbuf_bench --ct=PATH --load-once=whole|pieces|thumbnail|push|none   one load, for /usr/bin/time
//   pixbuf_bench --ct=PATH [benchmark flags]
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cthost/cthost.h"

namespace {

std::string g_ctPath;
constexpr int kThumbnailSize = 128;

// Smooth gradients in every separation with a little noise, top row first.
int GetGradientRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  uint32_t* pnNoise = static_cast<uint32_t*>(pUser);
  for (int32_t x = 0; x < nWidth; ++x, pPixels += 4) {
    *pnNoise = *pnNoise * 1664525u + 1013904223u;
    const int nNoise = static_cast<int>(*pnNoise >> 29);  // 0 to 7
    pPixels[0] = static_cast<uint8_t>((x * 255 / nWidth + nNoise) & 0xFF);
    pPixels[1] = static_cast<uint8_t>((nRow * 255 / nWidth + nNoise) & 0xFF);
    pPixels[2] = static_cast<uint8_t>(((x + nRow) * 127 / nWidth + nNoise) & 0xFF);
    pPixels[3] = static_cast<uint8_t>((x ^ nRow) & 0x3F);
  }
  return 1;
}

int MakeCt(const std::string& path, int nSize) {
  CTHOST* pHost = CtHostCreate(nullptr);
  CTHOST_EXPORT request{};
  request.nWidth = request.nHeight = nSize;
  request.nDepth = 32;
  request.pszName = "gradients";
  uint32_t nNoise = 1;
  const int nResult = CtHostExportPath(pHost, &request, GetGradientRow, &nNoise, path.c_str(), 1);
  if (nResult != CTHOST_OK) std::fprintf(stderr, "pixbuf_bench: %s\n", CtHostErrorMessage(pHost));
  CtHostDestroy(pHost);
  return nResult == CTHOST_OK ? 0 : 1;
}

struct HOSTIMAGE {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::unique_ptr<uint8_t[]> pPixels;  // packed RGB rows, top first
};

// The host library alone: the file by path, RGB rows into a new buffer (as
// fresh as a new pixbuf's), whole or scaled.
bool HostImport(int32_t nScaleWidth, int32_t nScaleHeight, HOSTIMAGE* pImage) {
  CTHOST* pHost = CtHostCreate(nullptr);
  CTHOST_IMPORT request{};
  request.nDepth = 24;
  request.nScaleWidth = nScaleWidth;
  request.nScaleHeight = nScaleHeight;
  // Smaller, the average, as the loader asks for it.
  if (nScaleWidth > 0) CtHostSetScaleFilter(pHost, CTHOST_SCALE_BOX);
  int32_t nDepth = 0;
  bool bDone = CtHostOpenPath(pHost, g_ctPath.c_str()) == CTHOST_OK &&
               CtHostImportSize(pHost, &request, &pImage->nWidth, &pImage->nHeight, &nDepth) ==
                   CTHOST_OK;
  if (bDone) {
    const size_t cbRow = static_cast<size_t>(pImage->nWidth) * 3;
    pImage->pPixels.reset(new uint8_t[cbRow * static_cast<size_t>(pImage->nHeight)]);
    bDone = CtHostImportToBuffer(pHost, &request, pImage->pPixels.get(),
                                 static_cast<ptrdiff_t>(cbRow)) == CTHOST_OK;
  }
  if (!bDone) std::fprintf(stderr, "pixbuf_bench: %s\n", CtHostErrorMessage(pHost));
  CtHostDestroy(pHost);
  return bDone;
}

GdkPixbuf* LoadWhole() { return gdk_pixbuf_new_from_file(g_ctPath.c_str(), nullptr); }

GdkPixbuf* LoadThumbnail() {
  return gdk_pixbuf_new_from_file_at_size(g_ctPath.c_str(), kThumbnailSize, kThumbnailSize, nullptr);
}

// What an application feeding a GdkPixbufLoader does before the loader
// sees a byte: the file read 64 KiB at a time.
size_t ReadInPieces() {
  FILE* pFile = std::fopen(g_ctPath.c_str(), "rb");
  if (pFile == nullptr) return 0;
  std::vector<guchar> piece(64 * 1024);
  size_t cbTotal = 0;
  size_t cbRead = 0;
  while ((cbRead = std::fread(piece.data(), 1, piece.size(), pFile)) > 0) cbTotal += cbRead;
  std::fclose(pFile);
  return cbTotal;
}

// Through a GdkPixbufLoader fed 64 KiB at a time, as an application reading
// a stream does.
GdkPixbuf* LoadInPieces() {
  FILE* pFile = std::fopen(g_ctPath.c_str(), "rb");
  if (pFile == nullptr) return nullptr;
  GdkPixbufLoader* pLoader = gdk_pixbuf_loader_new();
  std::vector<guchar> piece(64 * 1024);
  bool bWritten = true;
  size_t cbRead = 0;
  while (bWritten && (cbRead = std::fread(piece.data(), 1, piece.size(), pFile)) > 0) {
    bWritten = gdk_pixbuf_loader_write(pLoader, piece.data(), cbRead, nullptr);
  }
  std::fclose(pFile);
  GdkPixbuf* pPixbuf = nullptr;
  if (gdk_pixbuf_loader_close(pLoader, nullptr) && bWritten) {
    pPixbuf = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(pLoader)));
  }
  g_object_unref(pLoader);
  return pPixbuf;
}

// The host library's push source fed 64 KiB at a time: into a new buffer, or
// (no image) with every row dropped, so what it holds is all it uses.
int DropRow(void*, int32_t, const uint8_t*, int32_t) { return 1; }

// pImage null: rows dropped.
bool HostPush(HOSTIMAGE* pImage) {
  FILE* pFile = std::fopen(g_ctPath.c_str(), "rb");
  if (pFile == nullptr) return false;
  CTHOST* pHost = CtHostCreate(nullptr);
  CTHOST_IMPORT request{};
  request.nDepth = 24;
  std::vector<uint8_t> piece(64 * 1024);
  int nCode = CtHostOpenPush(pHost);
  bool bStarted = false;
  size_t cbRead = 0;
  while (nCode <= CTHOST_PUSH_MORE && (cbRead = std::fread(piece.data(), 1, piece.size(), pFile)) > 0) {
    nCode = CtHostPushBytes(pHost, piece.data(), cbRead);
    if (nCode != CTHOST_OK || bStarted) continue;
    bStarted = true;  // the header is in: the import starts
    if (pImage == nullptr) {
      nCode = CtHostImportPush(pHost, &request, DropRow, nullptr);
      continue;
    }
    int32_t nDepth = 0;
    nCode = CtHostImportSize(pHost, &request, &pImage->nWidth, &pImage->nHeight, &nDepth);
    if (nCode != CTHOST_OK) break;
    const size_t cbRow = static_cast<size_t>(pImage->nWidth) * 3;
    pImage->pPixels.reset(new uint8_t[cbRow * static_cast<size_t>(pImage->nHeight)]);
    nCode = CtHostImportPushToBuffer(pHost, &request, pImage->pPixels.get(), static_cast<ptrdiff_t>(cbRow),
                                     nullptr, nullptr);
  }
  std::fclose(pFile);
  if (nCode <= CTHOST_PUSH_MORE) nCode = CtHostPushEnd(pHost);
  if (nCode != CTHOST_OK) std::fprintf(stderr, "pixbuf_bench: %s\n", CtHostErrorMessage(pHost));
  CtHostDestroy(pHost);
  return nCode == CTHOST_OK;
}

bool SamePixels(const GdkPixbuf* pPixbuf, const HOSTIMAGE& image) {
  if (pPixbuf == nullptr || gdk_pixbuf_get_width(pPixbuf) != image.nWidth ||
      gdk_pixbuf_get_height(pPixbuf) != image.nHeight || gdk_pixbuf_get_n_channels(pPixbuf) != 3) {
    return false;
  }
  const size_t cbRow = static_cast<size_t>(image.nWidth) * 3;
  for (int32_t y = 0; y < image.nHeight; ++y) {
    const guint8* pRow = gdk_pixbuf_read_pixels(pPixbuf) + static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(pPixbuf);
    if (std::memcmp(pRow, image.pPixels.get() + y * cbRow, cbRow) != 0) return false;
  }
  return true;
}

// Every load gives the host library's pixels before any of it is timed.
bool CheckLoads() {
  HOSTIMAGE whole;
  HOSTIMAGE thumbnail;
  if (!HostImport(0, 0, &whole)) return false;
  const struct {
    const char* pszName;
    GdkPixbuf* (*pfnLoad)();
    bool bThumbnail;
  } loads[] = {{"whole file", LoadWhole, false},
               {"in pieces", LoadInPieces, false},
               {"thumbnail", LoadThumbnail, true}};
  HOSTIMAGE pushed;
  if (!HostPush(&pushed) || pushed.nWidth != whole.nWidth || pushed.nHeight != whole.nHeight ||
      std::memcmp(pushed.pPixels.get(), whole.pPixels.get(), static_cast<size_t>(whole.nWidth) * 3 * whole.nHeight) != 0) {
    std::fprintf(stderr, "pixbuf_bench: the pushed import differs from the host library's import\n");
    return false;
  }
  for (const auto& load : loads) {
    GdkPixbuf* pPixbuf = load.pfnLoad();
    if (load.bThumbnail && pPixbuf != nullptr &&
        !HostImport(gdk_pixbuf_get_width(pPixbuf), gdk_pixbuf_get_height(pPixbuf), &thumbnail)) {
      return false;
    }
    const bool bSame = SamePixels(pPixbuf, load.bThumbnail ? thumbnail : whole);
    if (pPixbuf != nullptr) g_object_unref(pPixbuf);
    if (!bSame) {
      std::fprintf(stderr, "pixbuf_bench: the %s load differs from the host library's import\n",
                   load.pszName);
      return false;
    }
  }
  return true;
}

void BM_HostImport(benchmark::State& state) {
  for (auto _ : state) {
    HOSTIMAGE image;
    if (!HostImport(0, 0, &image)) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(image.pPixels.get());
  }
}

void BM_HostImportThumbnail(benchmark::State& state) {
  for (auto _ : state) {
    HOSTIMAGE image;
    if (!HostImport(kThumbnailSize, kThumbnailSize, &image)) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(image.pPixels.get());
  }
}

void BM_HostPush(benchmark::State& state) {
  for (auto _ : state) {
    HOSTIMAGE image;
    if (!HostPush(&image)) state.SkipWithError("push failed");
    benchmark::DoNotOptimize(image.pPixels.get());
  }
}

void BM_ReadPieces(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadInPieces());
}

template <GdkPixbuf* (*pfnLoad)()>
void BM_Pixbuf(benchmark::State& state) {
  for (auto _ : state) {
    GdkPixbuf* pPixbuf = pfnLoad();
    if (pPixbuf == nullptr) state.SkipWithError("load failed");
    else g_object_unref(pPixbuf);
  }
}

}  // namespace

BENCHMARK(BM_HostImport)->Name("host library, whole file as RGB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixbuf<LoadWhole>)->Name("gdk_pixbuf_new_from_file")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostPush)->Name("host library, pushed in 64 KiB pieces into a buffer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPieces)->Name("the file read in 64 KiB pieces alone")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixbuf<LoadInPieces>)->Name("GdkPixbufLoader, 64 KiB pieces")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostImportThumbnail)->Name("host library, scaled to 128 x 128")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixbuf<LoadThumbnail>)->Name("gdk_pixbuf_new_from_file_at_size 128")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::string makePath;
  std::string loadOnce;
  int nSize = 8000;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--make-ct=", 10) == 0) makePath = argv[i] + 10;
    else if (std::strncmp(argv[i], "--ct=", 5) == 0) g_ctPath = argv[i] + 5;
    else if (std::strncmp(argv[i], "--size=", 7) == 0) nSize = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--load-once=", 12) == 0) loadOnce = argv[i] + 12;
    else args.push_back(argv[i]);
  }
  if (!makePath.empty()) return MakeCt(makePath, nSize);
  if (g_ctPath.empty()) {
    std::fprintf(stderr, "pixbuf_bench: give --ct=PATH (or --make-ct=PATH)\n");
    return 2;
  }
  // The process alone, and the push source with its rows dropped: what the library holds.
  if (loadOnce == "none") return 0;
  if (loadOnce == "push") return HostPush(nullptr) ? 0 : 1;
  if (!loadOnce.empty()) {
    GdkPixbuf* pPixbuf = loadOnce == "whole"    ? LoadWhole()
                         : loadOnce == "pieces" ? LoadInPieces()
                                                : LoadThumbnail();
    if (pPixbuf == nullptr) return 1;
    g_object_unref(pPixbuf);
    return 0;
  }
  if (!CheckLoads()) return 1;
  int nArgs = static_cast<int>(args.size());
  benchmark::Initialize(&nArgs, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
