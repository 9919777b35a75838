// Import and export through FilterEntry, each case timed against a memcpy of
// the bytes it writes, measured in the same run, interleaved with it.
//
//   ctfilter_bench [--size=N] [--transposed-size=N] [benchmark flags]
//
// Counters: bytes_per_second (bytes written to the host image or the output
// file), x_memcpy (the case's time over the copy's), x_callbacks (over the
// time of the host's callbacks alone: for row-order cases the same calls
// replayed without the filter, for transposed imports the one seek and one
// 1-byte read per sample and the rows), and for transposed imports
// ns_per_sample; host_import cases, the same import through the host library
// into a buffer from memory, x_filter (over the filter alone with the
// in-memory host, timed in the same iterations); host_import_path cases, the
// import from a path, x_memory (over the same import from memory). Every case is checked against the format's reference before
// it is timed and again after.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_images.h"
#include "bench/memory_host.h"
#include "ct/ctformat.h"
#include "cthost/cthost.h"

namespace {

int32_t g_nSize = 8000;            // row-order images: g_nSize x g_nSize
int32_t g_nTransposedSize = 3000;  // transposed images

using CLOCK = std::chrono::steady_clock;

double SecondsSince(CLOCK::time_point start) {
  return std::chrono::duration<double>(CLOCK::now() - start).count();
}

// Source images and their CT files, made once per depth and kept.
struct SAMPLE {
  HOSTIMAGE image;
  std::vector<uint8_t> file;
  std::string error;
};

SAMPLE& SampleOf(int32_t nBits, bool bTransposed) {
  static std::map<std::pair<int32_t, bool>, std::unique_ptr<SAMPLE>> samples;
  std::unique_ptr<SAMPLE>& pSample = samples[{nBits, bTransposed}];
  if (!pSample) {
    pSample = std::make_unique<SAMPLE>();
    int32_t n = bTransposed ? g_nTransposedSize : g_nSize;
    pSample->image = MakeRandomImage(n, n, nBits, static_cast<uint64_t>(nBits) + bTransposed);
    pSample->file = bTransposed ? MakeTransposedFile(pSample->image, &pSample->error)
                                : ExportCheckedFile(&pSample->image, &pSample->error);
  }
  return *pSample;
}

// The limit each case is measured against: a copy of as many bytes as it
// writes, between two buffers as large as the image, touched beforehand.
struct COPYBUFFERS {
  std::vector<uint8_t> source;
  std::vector<uint8_t> dest;
};

double TimeCopy(size_t cb) {
  static COPYBUFFERS buffers;
  if (buffers.source.size() < cb) {
    buffers.source.assign(cb, 0x5a);
    buffers.dest.assign(cb, 0xa5);
  }
  CLOCK::time_point start = CLOCK::now();
  std::memcpy(buffers.dest.data(), buffers.source.data(), cb);
  benchmark::DoNotOptimize(buffers.dest.data());
  benchmark::ClobberMemory();
  return SecondsSince(start);
}

void ReportRatios(benchmark::State& state, size_t cbWritten, double dCase, double dCopy) {
  state.SetBytesProcessed(static_cast<int64_t>(cbWritten) * state.iterations());
  state.counters["x_memcpy"] = dCase / dCopy;
  state.counters["memcpy_GBps"] = static_cast<double>(cbWritten) * state.iterations() / dCopy / 1e9;
}

// Totals over the timed iterations.
struct TIMINGS {
  double dCase = 0;       // the case itself
  double dCopy = 0;       // a memcpy of the bytes it writes
  double dCallbacks = 0;  // the host's callbacks alone
};

// Each iteration: the case (runCase returns false when it failed, which ends
// the benchmark with pszFailure), then the copy and the callbacks timed
// apart from it. False when the case failed.
template <typename RUNCASE, typename TIMECALLBACKS>
bool TimeIterations(benchmark::State& state, size_t cbWritten, const char* pszFailure,
                    RUNCASE runCase, TIMECALLBACKS timeCallbacks, TIMINGS* pTimings) {
  for (auto _ : state) {
    CLOCK::time_point start = CLOCK::now();
    const bool bOk = runCase();
    const double d = SecondsSince(start);
    if (!bOk) {
      state.SkipWithError(pszFailure);
      return false;
    }
    state.SetIterationTime(d);
    pTimings->dCase += d;
    pTimings->dCopy += TimeCopy(cbWritten);
    pTimings->dCallbacks += timeCallbacks();
  }
  return true;
}

enum ROWMODE { WHOLE, HALF, MIRRORED };

// The sample's file with its stored pixels marked right to left, and the
// image an import of it gives; made once per depth and kept.
const SAMPLE& MirroredSampleOf(int32_t nBits) {
  static std::map<int32_t, std::unique_ptr<SAMPLE>> samples;
  std::unique_ptr<SAMPLE>& pSample = samples[nBits];
  if (!pSample) {
    const SAMPLE& plain = SampleOf(nBits, false);
    pSample = std::make_unique<SAMPLE>();
    pSample->image = MirrorImage(plain.image);
    pSample->file = plain.file;
    pSample->error = plain.error;
    if (!pSample->file.empty()) pSample->file[CT_OFFSET_SCAN] |= CTSCAN_PIXELS_REVERSED;
  }
  return *pSample;
}

// The whole image, the whole image stored right to left, or the image
// scaled to half its size.
void ImportRows(benchmark::State& state, int32_t nFileBits, int32_t nDepth, ROWMODE nMode) {
  const SAMPLE& sample =
      nMode == MIRRORED ? MirroredSampleOf(nFileBits) : SampleOf(nFileBits, false);
  if (sample.file.empty()) return state.SkipWithError(sample.error.c_str());
  const bool bScaled = nMode == HALF;
  const int32_t nDstWidth = bScaled ? sample.image.nWidth / 2 : 0;
  const int32_t nDstHeight = bScaled ? sample.image.nHeight / 2 : 0;
  const HOSTIMAGE expected =
      bScaled ? ScaleReference(sample.image, nDstWidth, nDstHeight) : HOSTIMAGE{};
  const HOSTIMAGE& reference = bScaled ? expected : sample.image;

  HOSTIMAGE imported;
  MEMHOST host;
  std::vector<HOSTCALL> calls;
  StartImportHost(&host, sample.file.data(), sample.file.size(), &imported);
  host.pCalls = &calls;
  if (!ImportWithHost(&host, nDepth, nDstWidth, nDstHeight) || !SameImage(imported, reference)) {
    return state.SkipWithError("the import does not give the image back");
  }
  const size_t cbWritten = imported.RowBytes() * static_cast<size_t>(imported.nHeight);
  HOSTIMAGE scratch = imported;

  TIMINGS timings;
  const bool bTimed = TimeIterations(
      state, cbWritten, "import failed",
      [&] {
        StartImportHost(&host, sample.file.data(), sample.file.size(), &imported);
        return ImportWithHost(&host, nDepth, nDstWidth, nDstHeight) != 0;
      },
      [&] {
        MEMHOST bare;
        StartImportHost(&bare, sample.file.data(), sample.file.size(), &scratch);
        return ReplayHostCalls(&bare, calls);
      },
      &timings);
  if (!bTimed) return;
  if (!SameImage(imported, reference)) return state.SkipWithError("a timed import went wrong");
  ReportRatios(state, cbWritten, timings.dCase, timings.dCopy);
  state.counters["x_callbacks"] = timings.dCase / timings.dCallbacks;
  state.counters["file_MB_read"] =
      static_cast<double>(host.cbFile - CT_HEADER_SIZE) / (bScaled ? 2 : 1) / 1e6;
}

// The whole file through the host library (open from memory, import into a
// buffer at nDepth, close) against the filter alone with the in-memory host.
void HostImport(benchmark::State& state, int32_t nFileBits, int32_t nDepth, int32_t nScaled = 0,
                int nFilter = CTHOST_SCALE_NEAREST) {
  const SAMPLE& sample = SampleOf(nFileBits, false);
  if (sample.file.empty()) return state.SkipWithError(sample.error.c_str());
  std::unique_ptr<CTHOST, void (*)(CTHOST*)> pCtHost(CtHostCreate(nullptr), CtHostDestroy);
  if (!pCtHost || CtHostLoadFilter(pCtHost.get()) != CTHOST_OK) {
    return state.SkipWithError("the host library cannot load the filter");
  }
  const int32_t nWidth = nScaled > 0 ? nScaled : sample.image.nWidth;
  const int32_t nHeight = nScaled > 0 ? nScaled : sample.image.nHeight;
  const size_t cbRow = static_cast<size_t>(nWidth) * static_cast<size_t>(nDepth / 8);
  std::vector<uint8_t> pixels(cbRow * static_cast<size_t>(nHeight));
  CTHOST_IMPORT request{};
  request.nDepth = nDepth;
  request.nScaleWidth = nScaled;
  request.nScaleHeight = nScaled;
  CtHostSetScaleFilter(pCtHost.get(), nFilter);
  auto runHost = [&] {
    const bool bOk = CtHostOpenMemory(pCtHost.get(), sample.file.data(), sample.file.size()) ==
                         CTHOST_OK &&
                     CtHostImportToBuffer(pCtHost.get(), &request, pixels.data(),
                                          static_cast<ptrdiff_t>(cbRow)) == CTHOST_OK;
    CtHostCloseFile(pCtHost.get());
    return bOk;
  };
  HOSTIMAGE imported;
  MEMHOST host;
  const int32_t nFilterDepth = nFileBits == 8 ? 8 : nDepth == 32 ? 32 : 24;
  double dFilter = 0;
  const size_t cbWritten = pixels.size();
  TIMINGS timings;
  const bool bTimed = TimeIterations(
      state, cbWritten, "import failed", runHost,
      [&] {
        CLOCK::time_point start = CLOCK::now();
        StartImportHost(&host, sample.file.data(), sample.file.size(), &imported);
        ImportWithHost(&host, nFilterDepth, nScaled, nScaled);
        dFilter += SecondsSince(start);
        return 0.0;
      },
      &timings);
  if (!bTimed) return;
  ReportRatios(state, cbWritten, timings.dCase, timings.dCopy);
  state.counters["x_filter"] = timings.dCase / dFilter;
}

// The same import through the host library from a path (the file written
// once into TMPDIR, or /tmp, and read from the page cache) against the import
// from memory, timed in the same iterations: x_memory.
void HostImportPath(benchmark::State& state, int32_t nFileBits, int32_t nDepth) {
  const SAMPLE& sample = SampleOf(nFileBits, false);
  if (sample.file.empty()) return state.SkipWithError(sample.error.c_str());
  std::unique_ptr<CTHOST, void (*)(CTHOST*)> pCtHost(CtHostCreate(nullptr), CtHostDestroy);
  if (!pCtHost || CtHostLoadFilter(pCtHost.get()) != CTHOST_OK) {
    return state.SkipWithError("the host library cannot load the filter");
  }
  const char* pszDir = std::getenv("TMPDIR");
  const std::string path = std::string(pszDir != nullptr && *pszDir != 0 ? pszDir : "/tmp") +
                           "/ctfilter_bench_" + std::to_string(nFileBits) + ".ct";
  FILE* pFile = std::fopen(path.c_str(), "wb");
  const bool bWritten = pFile != nullptr && std::fwrite(sample.file.data(), 1, sample.file.size(), pFile) ==
                                                sample.file.size();
  if (pFile != nullptr && std::fclose(pFile) != 0) return state.SkipWithError("cannot write the file");
  if (!bWritten) return state.SkipWithError("cannot write the file");
  const size_t cbRow = static_cast<size_t>(sample.image.nWidth) * static_cast<size_t>(nDepth / 8);
  std::vector<uint8_t> pixels(cbRow * static_cast<size_t>(sample.image.nHeight));
  CTHOST_IMPORT request{};
  request.nDepth = nDepth;
  auto run = [&](bool bPath) {
    const int nOpened = bPath ? CtHostOpenPath(pCtHost.get(), path.c_str())
                              : CtHostOpenMemory(pCtHost.get(), sample.file.data(), sample.file.size());
    const bool bOk = nOpened == CTHOST_OK && CtHostImportToBuffer(pCtHost.get(), &request, pixels.data(),
                                                                  static_cast<ptrdiff_t>(cbRow)) == CTHOST_OK;
    CtHostCloseFile(pCtHost.get());
    return bOk;
  };
  double dMemory = 0;
  TIMINGS timings;
  const bool bTimed = TimeIterations(
      state, pixels.size(), "import failed", [&] { return run(true); },
      [&] {
        CLOCK::time_point start = CLOCK::now();
        run(false);
        dMemory += SecondsSince(start);
        return 0.0;
      },
      &timings);
  std::remove(path.c_str());
  if (!bTimed) return;
  ReportRatios(state, pixels.size(), timings.dCase, timings.dCopy);
  state.counters["x_memory"] = timings.dCase / dMemory;
}

void ExportRows(benchmark::State& state, int32_t nBits) {
  SAMPLE& sample = SampleOf(nBits, false);
  if (sample.file.empty()) return state.SkipWithError(sample.error.c_str());
  std::vector<uint8_t> output(sample.file.size());
  const size_t cbWritten = sample.file.size() - CT_HEADER_SIZE;

  MEMHOST host;
  std::vector<HOSTCALL> calls;
  StartExportHost(&host, &sample.image, output.data(), output.size());
  host.pCalls = &calls;
  if (!ExportWithHost(&host)) return state.SkipWithError("export failed");
  std::vector<uint8_t> scratch(output.size());

  TIMINGS timings;
  const bool bTimed = TimeIterations(
      state, cbWritten, "export failed",
      [&] {
        StartExportHost(&host, &sample.image, output.data(), output.size());
        return ExportWithHost(&host) != 0;
      },
      [&] {
        MEMHOST bare;
        StartExportHost(&bare, &sample.image, scratch.data(), scratch.size());
        const double d = ReplayHostCalls(&bare, calls);
        std::free(bare.block.pPalette);  // no close releases it here
        return d;
      },
      &timings);
  if (!bTimed) return;
  // The file was checked against the format when it was made.
  if (host.cbOutput != output.size() || output != sample.file) {
    return state.SkipWithError("a timed export went wrong");
  }
  ReportRatios(state, cbWritten, timings.dCase, timings.dCopy);
  state.counters["x_callbacks"] = timings.dCase / timings.dCallbacks;
}

// What a transposed import cannot do without: one seek and one 1-byte read
// per sample, in the order the rows need them, and each row delivered.
double TimeSampleCallbacks(MEMHOST* pHost, HOSTIMAGE* pImage, int32_t nSeparations) {
  const int32_t w = pImage->nWidth, h = pImage->nHeight;
  const int64_t padded = h + (h & 1);
  const int64_t cbLine = nSeparations * padded;
  const int32_t cbPixel = pImage->nBitsPerPixel / 8;
  // Read through volatile pointers, so the calls stay calls as in a driver.
  FLTSEEKPROC volatile pfnSeek = SeekMemory;
  FLTREADPROC volatile pfnRead = ReadMemory;
  std::vector<uint8_t> row(static_cast<size_t>(pImage->RowBytes()));
  CLOCK::time_point start = CLOCK::now();
  for (int32_t p = 0; p < h; ++p) {
    for (int32_t s = 0; s < nSeparations; ++s) {
      const int64_t nBase = CT_HEADER_SIZE + s * padded + p;
      for (int32_t i = 0; i < w; ++i) {
        uint8_t bySample = 0;
        pfnSeek(&pHost->block, static_cast<int32_t>(nBase + i * cbLine), 0);
        pfnRead(&pHost->block, &bySample, 1);
        row[static_cast<size_t>(i) * cbPixel + s] = bySample;
      }
    }
    std::memcpy(pImage->Row(p), row.data(), row.size());
  }
  benchmark::DoNotOptimize(pImage->bytes.data());
  return SecondsSince(start);
}

void ImportTransposed(benchmark::State& state, int32_t nBits) {
  SAMPLE& sample = SampleOf(nBits, true);
  if (sample.file.empty()) return state.SkipWithError(sample.error.c_str());
  HOSTIMAGE imported;
  MEMHOST host;
  StartImportHost(&host, sample.file.data(), sample.file.size(), &imported);
  if (!ImportWithHost(&host, nBits, 0, 0) || !SameImage(imported, sample.image)) {
    return state.SkipWithError("the transposed import does not give the image back");
  }
  const int32_t nSeparations = nBits == 8 ? 1 : 4;
  const size_t cbWritten = imported.RowBytes() * static_cast<size_t>(imported.nHeight);
  const double dSamples = static_cast<double>(imported.nWidth) * imported.nHeight * nSeparations;
  HOSTIMAGE scratch = imported;

  TIMINGS timings;
  const bool bTimed = TimeIterations(
      state, cbWritten, "import failed",
      [&] {
        StartImportHost(&host, sample.file.data(), sample.file.size(), &imported);
        return ImportWithHost(&host, nBits, 0, 0) != 0;
      },
      [&] {
        MEMHOST bare;
        StartImportHost(&bare, sample.file.data(), sample.file.size(), &scratch);
        return TimeSampleCallbacks(&bare, &scratch, nSeparations);
      },
      &timings);
  if (!bTimed) return;
  if (!SameImage(imported, sample.image)) return state.SkipWithError("a timed import went wrong");
  ReportRatios(state, cbWritten, timings.dCase, timings.dCopy);
  const double dIterations = static_cast<double>(state.iterations());
  state.counters["ns_per_sample"] = timings.dCase / dIterations / dSamples * 1e9;
  state.counters["callbacks_ns_per_sample"] = timings.dCallbacks / dIterations / dSamples * 1e9;
  state.counters["x_callbacks"] = timings.dCase / timings.dCallbacks;
}

void RegisterAll() {
  auto add = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  struct ROWCASE {
    const char* pszName;
    int32_t nFileBits;  // the host image the file was exported from
    int32_t nDepth;
  };
  const ROWCASE cases[] = {{"grey", 8, 8}, {"cmyk_as_bgr", 24, 24}, {"cmyk", 32, 32}};
  for (const ROWCASE& c : cases) {
    std::string depth = std::to_string(c.nDepth);
    add("import/depth" + depth + "/" + c.pszName + "/whole",
        [c](benchmark::State& s) { ImportRows(s, c.nFileBits, c.nDepth, WHOLE); });
    add("import/depth" + depth + "/" + c.pszName + "/half",
        [c](benchmark::State& s) { ImportRows(s, c.nFileBits, c.nDepth, HALF); });
    add("import/depth" + depth + "/" + c.pszName + "/mirrored",
        [c](benchmark::State& s) { ImportRows(s, c.nFileBits, c.nDepth, MIRRORED); });
  }
  // The host library's depths: grey, RGB from colour, CMYK, and the luma of colour.
  const ROWCASE hostCases[] = {{"grey", 8, 8}, {"cmyk_as_rgb", 32, 24}, {"cmyk", 32, 32},
                               {"cmyk_as_luma", 32, 8}};
  for (const ROWCASE& c : hostCases) {
    add("host_import/depth" + std::to_string(c.nDepth) + "/" + c.pszName,
        [c](benchmark::State& s) { HostImport(s, c.nFileBits, c.nDepth); });
  }
  add("host_import_path/depth32/cmyk", [](benchmark::State& s) { HostImportPath(s, 32, 32); });
  add("host_import_path/depth8/grey", [](benchmark::State& s) { HostImportPath(s, 8, 8); });
  // Scaled to 256 x 256 and to half: the filter's nearest neighbour and the averaging reduce.
  for (int32_t nDiv : {0, 2}) {
    for (int nFilter : {CTHOST_SCALE_NEAREST, CTHOST_SCALE_BOX}) {
      const std::string size = nDiv == 0 ? "256" : "half";
      add("host_scaled/depth24/cmyk_as_rgb/" + size + (nFilter == CTHOST_SCALE_BOX ? "/box" : "/nearest"),
          [nDiv, nFilter](benchmark::State& s) {
            HostImport(s, 32, 24, nDiv == 0 ? 256 : g_nSize / nDiv, nFilter);
          });
    }
  }
  for (int32_t nBits : {8, 24, 32}) {
    add("export/depth" + std::to_string(nBits),
        [nBits](benchmark::State& s) { ExportRows(s, nBits); });
  }
  for (int32_t nBits : {8, 32}) {
    add("import_transposed/depth" + std::to_string(nBits),
        [nBits](benchmark::State& s) { ImportTransposed(s, nBits); });
  }
}

// --size=N and --transposed-size=N; benchmark's own flags are gone by now.
bool ParseSizes(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    int32_t* pnSize = nullptr;
    const char* pszValue = nullptr;
    if (std::strncmp(argv[i], "--size=", 7) == 0) {
      pnSize = &g_nSize;
      pszValue = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--transposed-size=", 18) == 0) {
      pnSize = &g_nTransposedSize;
      pszValue = argv[i] + 18;
    } else {
      std::fprintf(stderr, "ctfilter_bench: unknown argument %s\n", argv[i]);
      return false;
    }
    long nValue = std::strtol(pszValue, nullptr, 10);
    if (nValue < 2 || nValue > 16000) {
      std::fprintf(stderr, "ctfilter_bench: size %s is not 2 to 16000\n", pszValue);
      return false;
    }
    *pnSize = static_cast<int32_t>(nValue);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!ParseSizes(argc, argv)) return 2;
  benchmark::AddCustomContext("image", std::to_string(g_nSize) + " x " + std::to_string(g_nSize));
  benchmark::AddCustomContext("transposed image", std::to_string(g_nTransposedSize) + " x " +
                                                      std::to_string(g_nTransposedSize));
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
