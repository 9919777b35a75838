// The page test's files (web/test/page_test.cjs): small CT files of every
// separation mask, every scan direction, odd and even widths, the samples,
// damaged files, and one large file; beside each the host library's RGB
// import, or its sentence, and a manifest that lists them.
//   web_cases DIR [--cmyk-profile ICC] [SAMPLE.ct...]
//                                     the small cases; with a profile, the
//                                     samples' RGB through it too
//   web_cases --large DIR             DIR/large.ct: 8000 x 8000 CMYK by rows,
//                                     and the RGB of a few of its rows
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cthost/cthost.h"
#include "tests/support/ct_builder.h"

namespace {

bool WriteFile(const std::string& path, const void* pBytes, size_t cbBytes) {
  FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;
  const bool bWritten = std::fwrite(pBytes, 1, cbBytes, pFile) == cbBytes;
  return std::fclose(pFile) == 0 && bWritten;
}

std::string JsonText(const std::string& text) {
  std::string json = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}

// The host library's whole RGB import of the file at path, or its sentence.
struct REFERENCE {
  int32_t nWidth = 0, nHeight = 0;
  std::vector<uint8_t> rgb;
  std::string error;
};

REFERENCE ImportRgb(const std::string& path, const CTHOST_IMPORT& request, const char* pszProfile = nullptr) {
  REFERENCE reference;
  CTHOST* pHost = CtHostCreate(nullptr);
  int32_t nDepth = 0;
  if ((pszProfile == nullptr || CtHostSetProfilePath(pHost, CTHOST_PROFILE_CMYK, pszProfile) == CTHOST_OK) &&
      CtHostOpenPath(pHost, path.c_str()) == CTHOST_OK &&
      CtHostImportSize(pHost, &request, &reference.nWidth, &reference.nHeight, &nDepth) == CTHOST_OK) {
    reference.rgb.resize(size_t{3} * reference.nWidth * reference.nHeight);
    CtHostImportToBuffer(pHost, &request, reference.rgb.data(), ptrdiff_t{3} * reference.nWidth);
  }
  reference.error = CtHostErrorMessage(pHost);
  if (!reference.error.empty()) reference.rgb.clear();
  CtHostDestroy(pHost);
  return reference;
}

// One manifest entry: the file, and its RGB or its sentence; with a CMYK
// profile, its RGB through the profile as well.
std::string AddCase(const std::string& dir, const std::string& name, const char* pszProfile = nullptr) {
  CTHOST_IMPORT request{};
  request.nDepth = 24;
  const REFERENCE reference = ImportRgb(dir + "/" + name, request);
  std::string entry = "{\"file\":" + JsonText(name);
  if (!reference.error.empty()) return entry + ",\"error\":" + JsonText(reference.error) + "}";
  WriteFile(dir + "/" + name + ".rgb", reference.rgb.data(), reference.rgb.size());
  entry += ",\"width\":" + std::to_string(reference.nWidth) + ",\"height\":" + std::to_string(reference.nHeight) +
           ",\"rgb\":" + JsonText(name + ".rgb");
  if (pszProfile != nullptr) {
    const REFERENCE managed = ImportRgb(dir + "/" + name, request, pszProfile);
    if (!managed.error.empty()) return entry + ",\"managedError\":" + JsonText(managed.error) + "}";
    WriteFile(dir + "/" + name + ".managed.rgb", managed.rgb.data(), managed.rgb.size());
    entry += ",\"managedRgb\":" + JsonText(name + ".managed.rgb");
  }
  return entry + "}";
}

int WriteSmallCases(const std::string& dir, const char* pszProfile, const std::vector<std::string>& samples) {
  std::vector<std::string> entries;
  // Every mask (1 to 15), each scan direction with an odd and an even width.
  for (int i = 0; i < 30; ++i) {
    CTFILESPEC spec;
    spec.bySeparationMask = static_cast<uint8_t>(i % 15 + 1);
    spec.nSeparations = 0;
    for (int nBit = 0; nBit < 4; ++nBit) spec.nSeparations += (spec.bySeparationMask >> nBit) & 1;
    spec.byScanDirection = static_cast<uint8_t>(i % 8);
    spec.nPixelsPerLine = (i / 8) % 2 == 0 ? 7 : 8;
    spec.nLines = 5;
    spec.name = "case " + std::to_string(i);
    const std::string name = "mask" + std::to_string(spec.bySeparationMask) + "-scan" +
                             std::to_string(spec.byScanDirection) + "-w" + std::to_string(spec.nPixelsPerLine) + ".ct";
    const std::vector<uint8_t> file = BuildCtFile(spec);
    if (!WriteFile(dir + "/" + name, file.data(), file.size())) return 1;
    entries.push_back(AddCase(dir, name));
  }
  for (const std::string& sample : samples) {
    FILE* pIn = std::fopen(sample.c_str(), "rb");
    if (pIn == nullptr) return 1;
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(pIn)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(pIn);
    const std::string name = sample.substr(sample.find_last_of('/') + 1);
    if (!WriteFile(dir + "/" + name, bytes.data(), bytes.size())) return 1;
    entries.push_back(AddCase(dir, name, pszProfile));
  }
  // Damaged: a scan direction out of range, a file cut short, not a CT file.
  CTFILESPEC spec;
  spec.nPixelsPerLine = 6;
  spec.nLines = 4;
  spec.byScanDirection = 9;
  std::vector<uint8_t> file = BuildCtFile(spec);
  WriteFile(dir + "/bad-scan.ct", file.data(), file.size());
  entries.push_back(AddCase(dir, "bad-scan.ct"));
  spec.byScanDirection = 0;
  file = BuildCtFile(spec);
  file.resize(file.size() - 9);
  WriteFile(dir + "/cut-short.ct", file.data(), file.size());
  entries.push_back(AddCase(dir, "cut-short.ct"));
  const char szText[] = "not an image at all\n";
  WriteFile(dir + "/not-ct.ct", szText, sizeof szText - 1);
  entries.push_back(AddCase(dir, "not-ct.ct"));

  std::string manifest = "[\n";
  for (size_t i = 0; i < entries.size(); ++i) manifest += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
  manifest += "]\n";
  return WriteFile(dir + "/manifest.json", manifest.data(), manifest.size()) ? 0 : 1;
}

// 8000 x 8000 CMYK by rows, written a line at a time; the RGB of its first,
// middle and last rows beside it, each imported as a region of one row.
int WriteLargeCase(const std::string& dir) {
  constexpr int kSize = 8000;
  CTFILESPEC spec;
  spec.nPixelsPerLine = kSize;
  spec.nLines = kSize;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  spec.name = "large";
  const std::string path = dir + "/large.ct";
  FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) return 1;
  const std::vector<uint8_t> header = BuildCtHeader(spec);
  std::fwrite(header.data(), 1, header.size(), pFile);
  std::vector<uint8_t> line(size_t{4} * kSize);
  for (int nLine = 0; nLine < kSize; ++nLine) {
    for (int s = 0; s < 4; ++s) {
      for (int p = 0; p < kSize; ++p) line[static_cast<size_t>(s) * kSize + p] = PatternSample(nLine, s, p);
    }
    std::fwrite(line.data(), 1, line.size(), pFile);
  }
  if (std::fclose(pFile) != 0) return 1;
  std::string manifest = "{\"file\":\"large.ct\",\"width\":8000,\"height\":8000,\"rows\":[";
  const int rows[] = {0, 4321, kSize - 1};
  for (int nRow : rows) {
    CTHOST_IMPORT request{};
    request.nDepth = 24;
    request.bRegion = 1;
    request.nLeft = 0;
    request.nRight = kSize - 1;
    request.nTop = request.nBottom = nRow;
    const REFERENCE reference = ImportRgb(path, request);
    if (!reference.error.empty()) return 1;
    const std::string name = "large-row" + std::to_string(nRow) + ".rgb";
    WriteFile(dir + "/" + name, reference.rgb.data(), reference.rgb.size());
    manifest += std::string(nRow == 0 ? "" : ",") + "{\"row\":" + std::to_string(nRow) + ",\"rgb\":" + JsonText(name) + "}";
  }
  manifest += "]}\n";
  return WriteFile(dir + "/large.json", manifest.data(), manifest.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--large") == 0) return WriteLargeCase(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: web_cases DIR [--cmyk-profile ICC] [SAMPLE.ct...] | web_cases --large DIR\n");
    return 2;
  }
  const bool bProfile = argc >= 4 && std::strcmp(argv[2], "--cmyk-profile") == 0;
  return WriteSmallCases(argv[1], bProfile ? argv[3] : nullptr,
                         std::vector<std::string>(argv + (bProfile ? 4 : 2), argv + argc));
}
