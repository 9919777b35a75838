// The GIMP plug-in end to end: installed with `cmake --install` into a
// private GIMP folder and driven by one headless GIMP run, whose batch
// commands load, save and export every case below; each test then reads what
// that run left and compares it with ctconv's output and the host library's
// description of the same file. gimp-console exits 0 whatever a command did,
// so the files it wrote and its standard error are the evidence.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ct/ctformat.h"
#include "cthost/cthost.h"
#include "tests/support/ct_builder.h"
#include "tests/tools/test_images.h"

namespace {

CTFILESPEC Spec(int nWidth, int nHeight, uint8_t bySeparationMask, uint8_t byScanDirection) {
  const bool bColumns = (byScanDirection & CTSCAN_TRANSPOSED) != 0;
  CTFILESPEC spec;
  spec.nPixelsPerLine = bColumns ? nHeight : nWidth;
  spec.nLines = bColumns ? nWidth : nHeight;
  spec.bySeparationMask = bySeparationMask;
  spec.nSeparations = 0;
  for (int nBit = 0; nBit < 4; ++nBit) spec.nSeparations += (bySeparationMask >> nBit) & 1;
  spec.byScanDirection = byScanDirection;
  return spec;
}

// 9 x 3 pixels at 300 per inch across and 150 down, with a name.
CTFILESPEC NineByThreeInInches(uint8_t bySeparationMask, uint8_t byScanDirection) {
  CTFILESPEC spec = Spec(9, 3, bySeparationMask, byScanDirection);
  spec.byUnits = CTUNITS_INCH;
  spec.widthField = "+.30000000E-01";
  spec.heightField = "+.20000000E-01";
  spec.name = "built in the test";
  return spec;
}

// A CT file loaded in the run: a sample or one built here.
struct LOADCASE {
  const char* pszCase;    // base name of every file the case leaves
  const char* pszSample;  // null: built from spec
  CTFILESPEC spec;
  const char* pszInput;   // the input's file name
  bool bSeparations;
  bool bByContent;        // through gimp-file-load, which must choose the plug-in itself
};

const std::vector<LOADCASE>& LoadCases() {
  static const std::vector<LOADCASE> cases = {
      {"chart", "chart.ct", {}, "chart.ct", false, false},
      {"chart-transposed", "chart-transposed.ct", {}, "chart-transposed.ct", false, false},
      {"wedge", "wedge.ct", {}, "wedge.ct", false, false},
      {"chart-by-content", "chart.ct", {}, "chart-by-content.bin", false, true},
      {"chart-separations", "chart.ct", {}, "chart-separations.ct", true, false},
      {"cyan-black", nullptr, NineByThreeInInches(CTSEP_C | CTSEP_K, 3), "cyan-black.sct", false, true},
      {"cyan-black-separations", nullptr, NineByThreeInInches(CTSEP_C | CTSEP_K, 3),
       "cyan-black-separations.ct", true, false},
      {"columns", nullptr, Spec(9, 6, CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K, 6), "columns.ct", false,
       false},
      {"grey-bottom-first", nullptr, NineByThreeInInches(CTSEP_K, 1), "grey-bottom-first.ct", true,
       false},
  };
  return cases;
}

// Images exported in the run and loaded back. Either a CT file loaded first
// (then exported as it stands) or an image made in the batch.
struct EXPORTCASE {
  const char* pszCase;
  const char* pszSource;  // a load case's input, or null
  const char* pszMake;    // Scheme making the image `img` and then its layers, when pszSource is null
  const char* pszName;    // the name argument
  PIXELS (*pfnExpected)(); // for made images
  const char* pszExpectedName;
  double dXPerInch, dYPerInch;  // for made images
};

PIXELS Filled(int nWidth, int nHeight, int nChannels, uint8_t byValue) {
  PIXELS pixels;
  pixels.nWidth = nWidth;
  pixels.nHeight = nHeight;
  pixels.nChannels = nChannels;
  pixels.samples.assign(static_cast<size_t>(nWidth) * nHeight * nChannels, byValue);
  return pixels;
}

void Paint(PIXELS* pPixels, int x, int y, std::vector<uint8_t> colour) {
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      uint8_t* pPixel = &pPixels->samples[(static_cast<size_t>(y + dy) * pPixels->nWidth + x + dx) *
                                          pPixels->nChannels];
      for (int c = 0; c < pPixels->nChannels; ++c) pPixel[c] = colour[static_cast<size_t>(c)];
    }
  }
}

// ct-layer paints the 2 x 2 square one pixel inside the layer's corner.
PIXELS GreenOnClear() {
  PIXELS pixels = Filled(8, 6, 3, 255);
  Paint(&pixels, 1, 1, {10, 200, 30});
  return pixels;
}

PIXELS TwoGreyLayers() {
  PIXELS pixels = Filled(6, 5, 1, 255);
  Paint(&pixels, 1, 1, {60});
  Paint(&pixels, 4, 3, {120});
  return pixels;
}

PIXELS RedIndexed() {
  PIXELS pixels = Filled(4, 3, 3, 255);
  Paint(&pixels, 1, 1, {200, 40, 40});
  return pixels;
}

const std::vector<EXPORTCASE>& ExportCases() {
  static const std::vector<EXPORTCASE> cases = {
      {"chart-export", "chart.ct", nullptr, "", nullptr, nullptr, 0, 0},
      {"wedge-export", "wedge.ct", nullptr, "", nullptr, nullptr, 0, 0},
      {"named-export", "cyan-black.sct", nullptr, "a name given", nullptr, "a name given", 0, 0},
      {"rgb-alpha", nullptr,
       "(img (car (gimp-image-new 8 6 RGB)))) (ct-layer img RGBA-IMAGE 8 6 0 0 '(10 200 30))"
       " (gimp-image-set-resolution img 200 100)",
       "", GreenOnClear, "rgb-alpha", 200, 100},
      {"grey-layers", nullptr,
       "(img (car (gimp-image-new 6 5 GRAY)))) (ct-layer img GRAYA-IMAGE 6 5 0 0 '(60 60 60))"
       " (ct-layer img GRAYA-IMAGE 3 3 3 2 '(120 120 120)) (gimp-image-set-resolution img 96 96)"
       " (gimp-image-convert-precision img PRECISION-U16-GAMMA)",
       "", TwoGreyLayers, "grey-layers", 96, 96},
      {"indexed", nullptr,
       "(img (car (gimp-image-new 4 3 RGB)))) (ct-layer img RGBA-IMAGE 4 3 0 0 '(200 40 40))"
       " (gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 16 FALSE FALSE \"\")"
       " (gimp-image-set-resolution img 300 300)",
       "", RedIndexed, "indexed", 300, 300},
  };
  return cases;
}

// Files the plug-in must refuse with the host library's sentence.
std::vector<uint8_t> BadScanDirection() {
  std::vector<uint8_t> file = BuildCtFile(Spec(4, 3, CTSEP_K, 0));
  file[1080] = 9;
  return file;
}

std::vector<uint8_t> CutShort() {
  std::vector<uint8_t> file = BuildCtFile(Spec(6, 6, CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K, 0));
  file.resize(file.size() - 10);
  return file;
}

std::vector<uint8_t> PlainText() {
  const std::string text(200, 'x');
  return std::vector<uint8_t>(text.begin(), text.end());
}

struct BADCASE {
  const char* pszInput;
  std::vector<uint8_t> (*pfnMake)();
};
const BADCASE kaBadCases[] = {
    {"bad-scan-direction.ct", BadScanDirection}, {"cut-short.ct", CutShort}, {"plain-text.ct", PlainText}};

// Defined at the start of the batch. ct-record writes BASE.txt (base type, layer
// count, resolution, unit, the kept header name, then the layer names) and
// BASE-N.png for layer N.
const char* const kpszHelpers = R"(
  (define (ct-save-png img drawable path)
    (file-png-save2 RUN-NONINTERACTIVE img drawable path path 0 9 0 0 0 0 0 0 0))
  (define (ct-kept-name img)
    (catch "" (caddr (car (gimp-image-get-parasite img "ct-name")))))
  (define (ct-record img base)
    (let* ((layers (vector->list (cadr (gimp-image-get-layers img))))
           (res (gimp-image-get-resolution img))
           (port (open-output-file (string-append base ".txt"))))
      (for-each (lambda (x) (display x port) (newline port))
                (append (list (car (gimp-image-base-type img)) (length layers) (car res) (cadr res)
                              (car (gimp-image-get-unit img)) (ct-kept-name img))
                        (map (lambda (l) (car (gimp-item-get-name l))) layers)))
      (close-output-port port)
      (let loop ((rest layers) (i 0))
        (if (pair? rest)
            (begin (ct-save-png img (car rest) (string-append base "-" (number->string i) ".png"))
                   (loop (cdr rest) (+ i 1)))))))
  (define (ct-load path separations)
    (car (file-ct-load RUN-NONINTERACTIVE path path separations "" "" "" 0)))
  (define (ct-save-flat img base)
    (let* ((copy (car (gimp-image-duplicate img))) (layer (car (gimp-image-flatten copy))))
      (ct-save-png copy layer (string-append base "-flat.png"))
      (gimp-image-delete copy)))
  (define (ct-thumbnail path size base)
    (let* ((result (file-ct-load-thumb path size)) (img (car result))
           (port (open-output-file (string-append base "-size.txt"))))
      (display (cadr result) port) (newline port) (display (caddr result) port) (newline port)
      (close-output-port port)
      (ct-save-png img (car (gimp-image-get-active-drawable img)) (string-append base ".png"))
      (gimp-image-delete img)))
  (define (ct-export img path name)
    (file-ct-save RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) path path name "" "" "" 0 1 0 0))
  (define (ct-load-managed path profile intent base)
    (let* ((img (car (file-ct-load RUN-NONINTERACTIVE path path 0 profile "" intent 0)))
           (port (open-output-file (string-append base "-profile.txt"))))
      (display (car (gimp-image-get-color-profile img)) port)
      (close-output-port port)
      (ct-record img base)
      img))
  (define (ct-export-managed img path profile)
    (file-ct-save RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) path path "" profile "" "" 0 1 0 0))
  (define (ct-load-back path base)
    (let ((back (car (gimp-file-load RUN-NONINTERACTIVE path path))))
      (ct-record back base)
      (gimp-image-delete back)))
  (define (ct-layer img type w h x y colour)
    (let ((layer (car (gimp-layer-new img w h type "layer" 100 LAYER-MODE-NORMAL))))
      (gimp-image-insert-layer img layer 0 -1)
      (gimp-layer-set-offsets layer x y)
      (gimp-drawable-fill layer FILL-TRANSPARENT)
      (gimp-context-set-foreground colour)
      (gimp-image-select-rectangle img CHANNEL-OP-REPLACE (+ x 1) (+ y 1) 2 2)
      (gimp-drawable-edit-fill layer FILL-FOREGROUND)
      (gimp-selection-none img)))
)";

std::string Scheme(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
  return quoted + "\"";
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t nCount = 0;
  for (size_t n = text.find(part); n != std::string::npos; n = text.find(part, n + 1)) ++nCount;
  return nCount;
}

// What ct-record wrote about an image.
struct RECORD {
  bool bFound = false;
  int nBaseType = -1;  // 0 RGB, 1 grey
  int nLayers = 0;
  double dXPerInch = 0, dYPerInch = 0;
  int nUnit = -1;  // 0 pixels, 1 inches, 2 millimetres
  std::string keptName;
  std::vector<std::string> layerNames;
};

RECORD ReadRecord(const std::string& path) {
  RECORD record;
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 6) return record;
  record.bFound = true;
  record.nBaseType = std::atoi(lines[0].c_str());
  record.nLayers = std::atoi(lines[1].c_str());
  record.dXPerInch = std::strtod(lines[2].c_str(), nullptr);
  record.dYPerInch = std::strtod(lines[3].c_str(), nullptr);
  record.nUnit = std::atoi(lines[4].c_str());
  record.keptName = lines[5];
  record.layerNames.assign(lines.begin() + 6, lines.end());
  return record;
}

// The host library's description of a file, and its sentence when it fails.
struct HOSTVIEW {
  CTHOST_INFO info{};
  std::string failure;  // "" when the file opens and imports
};

HOSTVIEW ViewWithHost(const std::string& path) {
  HOSTVIEW view;
  CTHOST* pHost = CtHostCreate(nullptr);
  CTHOST_IMPORT request{};
  request.nOrder = CTHOST_ORDER_TOP_FIRST;
  if (CtHostOpenPath(pHost, path.c_str()) != CTHOST_OK || CtHostGetInfo(pHost, &view.info) != CTHOST_OK ||
      CtHostImport(pHost, &request, [](void*, int32_t, const uint8_t*, int32_t) { return 1; }, nullptr) !=
          CTHOST_OK) {
    view.failure = CtHostErrorMessage(pHost);
  }
  CtHostDestroy(pHost);
  return view;
}

// The one GIMP run every test reads.
class GIMPRUN {
 public:
  static const GIMPRUN& Get() {
    static const GIMPRUN run;
    return run;
  }
  std::string Path(const std::string& name) const { return m_dir.Path(name); }
  const std::string& Errors() const { return m_errors; }
  const std::string& SetupFailure() const { return m_setupFailure; }

 private:
  GIMPRUN() {
    for (const char* pszFolder : {"config", "cache", "data"}) mkdir(Path(pszFolder).c_str(), 0700);
    // The first start makes the GIMP folder, which the plug-in is then installed into.
    if (RunGimp({}) != 0 || access(Path("gimp/plug-ins").c_str(), F_OK) != 0) {
      m_setupFailure = "GIMP's first start failed:\n" + m_errors;
      return;
    }
    const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_DIR +
                                "' --component gimp-user --prefix '" + Path("gimp") + "' >'" +
                                Path("install.log") + "' 2>&1";
    if (std::system(install.c_str()) != 0) {
      m_setupFailure = "cmake --install failed:\n" + ReadText(Path("install.log"));
      return;
    }
    WriteInputs();
    if (RunGimp({Batch()}) != 0) m_setupFailure = "gimp-console failed:\n" + m_errors;
  }

  void WriteInputs() {
    // A file the filter itself wrote (through ctconv), for the round trip of separations.
    const RUNRESULT pam = RunCtconv({"-q", "--force", SamplePath("chart.ct"), Path("written.pam")});
    const RUNRESULT ct = RunCtconv({"-q", "--force", "--name", "press proof", Path("written.pam"), Path("written.ct")});
    if (pam.nExitStatus != 0 || ct.nExitStatus != 0) m_setupFailure = "ctconv failed:\n" + pam.err + ct.err;
    for (const LOADCASE& c : LoadCases()) {
      WriteBytes(Path(c.pszInput), c.pszSample != nullptr ? ReadBytes(SamplePath(c.pszSample))
                                                          : BuildCtFile(c.spec));
    }
    for (const BADCASE& c : kaBadCases) WriteBytes(Path(c.pszInput), c.pfnMake());
  }

  // One batch command: every case in a catch of its own, so that a failing
  // case cannot stop the others (GIMP still reports its failure on standard
  // error). A batch command a case would start Script-Fu again for each.
  std::string Batch() const {
    std::vector<std::string> commands;
    for (const LOADCASE& c : LoadCases()) {
      const std::string input = Scheme(Path(c.pszInput));
      const std::string open = c.bByContent ? "(car (gimp-file-load RUN-NONINTERACTIVE " + input + " " + input + "))"
                                            : "(ct-load " + input + (c.bSeparations ? " 1)" : " 0)");
      commands.push_back("(let ((img " + open + ")) (ct-record img " + Scheme(Path(c.pszCase)) +
                         ") (ct-save-flat img " + Scheme(Path(c.pszCase)) + ") (gimp-image-delete img))");
    }
    // Separations written back as the inks they were loaded with; then the
    // last values: a load with them after one that asked for separations.
    commands.push_back("(let ((img (ct-load " + Scheme(Path("written.ct")) + " 1))) (file-ct-save RUN-NONINTERACTIVE img "
                       "(car (gimp-image-get-active-drawable img)) " + Scheme(Path("written-again.ct")) + " " +
                       Scheme(Path("written-again.ct")) + " \"\" \"\" \"\" \"\" 0 1 0 0) (gimp-image-delete img))");
    commands.push_back("(let ((img (car (file-ct-load RUN-WITH-LAST-VALS " + Scheme(Path("written.ct")) + " " +
                       Scheme(Path("written.ct")) + " 0 \"\" \"\" \"\" 0)))) (ct-record img " +
                       Scheme(Path("last-values")) + ") (gimp-image-delete img))");
    for (const char* pszThumbnailed : {"chart.ct", "columns.ct", "wedge.ct"}) {
      commands.push_back("(ct-thumbnail " + Scheme(Path(pszThumbnailed)) + " 16 " +
                         Scheme(Path(std::string("thumb-") + pszThumbnailed)) + ")");
    }
    for (const EXPORTCASE& c : ExportCases()) {
      const std::string output = Scheme(Path(std::string(c.pszCase) + ".ct"));
      const std::string make = c.pszSource != nullptr ? "(img (ct-load " + Scheme(Path(c.pszSource)) + " 0)))"
                                                      : std::string(c.pszMake);
      commands.push_back("(let (" + make + " (ct-export img " + output + " " + Scheme(c.pszName) +
                         ") (gimp-image-delete img) (ct-load-back " + output + " " +
                         Scheme(Path(c.pszCase)) + "))");
    }
    for (const BADCASE& c : kaBadCases) {
      commands.push_back("(gimp-image-delete (ct-load " + Scheme(Path(c.pszInput)) + " 0))");
    }
    commands.push_back("(let ((img (ct-load " + Scheme(Path("wedge.ct")) + " 0))) (ct-export img " +
                       Scheme(Path("no-such-folder/wedge.ct")) + " \"\"))");
    // Through the press profile: loaded perceptual, exported back from the
    // profile the load attached.
    const std::string profile = Scheme(CTCONV_TEST_CMYK_PROFILE);
    commands.push_back("(let ((img (ct-load-managed " + Scheme(Path("chart.ct")) + " " + profile +
                       " \"perceptual\" " + Scheme(Path("chart-managed")) + "))) (ct-export-managed img " +
                       Scheme(Path("chart-managed.ct")) + " " + profile + ") (gimp-image-delete img))");
    std::string batch = std::string("(begin") + kpszHelpers;
    for (const std::string& command : commands) batch += "  (catch #f " + command + ")\n";
    return batch + ")";
  }

  // gimp-console in the private folders, its standard error kept in m_errors.
  int RunGimp(const std::vector<std::string>& commands) {
    std::vector<std::string> args = {GIMP_CONSOLE, "-i", "-d", "-f"};
    for (const std::string& command : commands) {
      args.push_back("-b");
      args.push_back(command);
    }
    args.push_back("-b");
    args.push_back("(gimp-quit 0)");
    const std::string errors = Path("gimp.err");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("GIMP2_DIRECTORY", Path("gimp").c_str(), 1);
      setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
      setenv("XDG_CACHE_HOME", Path("cache").c_str(), 1);
      setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
      setenv("LC_ALL", "C", 1);
      if (freopen("/dev/null", "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr ||
          freopen(errors.c_str(), "w", stderr) == nullptr) {
        _exit(127);
      }
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int nStatus = 0;
    const bool bExited = pid > 0 && waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus);
    m_errors = ReadText(errors);
    return bExited ? WEXITSTATUS(nStatus) : -1;
  }

  SCRATCHDIR m_dir;
  std::string m_errors;
  std::string m_setupFailure;
};

class GimpPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run().SetupFailure(), "");
  }
  static const GIMPRUN& Run() { return GIMPRUN::Get(); }

  // ctconv's image of a CT file: PNG (RGB or grey), or PAM for the ink.
  static PIXELS Ctconv(const std::string& input, const char* pszExtension) {
    const std::string output = Run().Path("expected." + std::string(pszExtension));
    const RUNRESULT run = RunCtconv({"-q", "--force", input, output});
    EXPECT_EQ(run.nExitStatus, 0) << run.err;
    return std::string(pszExtension) == "png" ? ReadPngPixels(output) : ReadPnmPixels(output);
  }
};

TEST_F(GimpPlugin, TheBatchRanToItsEnd) {
  const std::string& errors = Run().Errors();
  EXPECT_NE(errors.find("batch command executed successfully"), std::string::npos) << errors;
  EXPECT_EQ(CountOf(errors, "plug-in crashed"), 0u) << errors;
}

TEST_F(GimpPlugin, LoadsEveryFileAsCtconvConvertsIt) {
  for (const LOADCASE& c : LoadCases()) {
    SCOPED_TRACE(c.pszCase);
    const std::string input = Run().Path(c.pszInput);
    const HOSTVIEW host = ViewWithHost(input);
    ASSERT_EQ(host.failure, "");
    const RECORD record = ReadRecord(Run().Path(std::string(c.pszCase) + ".txt"));
    ASSERT_TRUE(record.bFound) << Run().Errors();
    const bool bGrey = host.info.nDepth == 8;
    EXPECT_NEAR(record.dXPerInch, host.info.dXPixelsPerInch, 1e-4 * host.info.dXPixelsPerInch);
    EXPECT_NEAR(record.dYPerInch, host.info.dYPixelsPerInch, 1e-4 * host.info.dYPixelsPerInch);
    EXPECT_EQ(record.nUnit, host.info.nUnits == CTHOST_UNITS_INCH ? 1 : 2);
    EXPECT_EQ(record.keptName, host.info.szName);
    if (!c.bSeparations || bGrey) {
      EXPECT_EQ(record.nBaseType, bGrey ? 1 : 0);
      EXPECT_EQ(record.layerNames, std::vector<std::string>{"Background"});
      EXPECT_EQ(ComparePixels(Ctconv(input, "png"), ReadPngPixels(Run().Path(std::string(c.pszCase) + "-0.png"))),
                "");
      continue;
    }
    // One layer per separation present, its plate in the ink's tint (the
    // channels the ink takes away 255 minus the ink, the others white).
    const PIXELS ink = Ctconv(input, "pam");
    ASSERT_EQ(ink.nChannels, 4);
    static const char* const kapszInks[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::vector<std::string> expectedNames;
    for (int nInk = 0; nInk < 4; ++nInk) {
      if ((host.info.nSeparationMask & (1 << nInk)) == 0) continue;
      const std::string layer = Run().Path(std::string(c.pszCase) + "-" + std::to_string(expectedNames.size()) + ".png");
      expectedNames.push_back(kapszInks[nInk]);
      PIXELS plate = Filled(ink.nWidth, ink.nHeight, 3, 255);
      for (size_t n = 0; n < plate.samples.size() / 3; ++n) {
        const uint8_t byPlate = static_cast<uint8_t>(255 - ink.samples[n * 4 + static_cast<size_t>(nInk)]);
        for (int nChannel = 0; nChannel < 3; ++nChannel) {
          if (nInk == 3 || nInk == nChannel) plate.samples[n * 3 + static_cast<size_t>(nChannel)] = byPlate;
        }
      }
      EXPECT_EQ(ComparePixels(plate, ReadPngPixels(layer)), "") << kapszInks[nInk];
    }
    EXPECT_EQ(record.nBaseType, 0);
    EXPECT_EQ(record.layerNames, expectedNames);
    // The stack as GIMP flattens it is the RGB load's picture, within a level.
    const PIXELS rgb = Ctconv(input, "png");
    const PIXELS flat = ReadPngPixels(Run().Path(std::string(c.pszCase) + "-flat.png"));
    ASSERT_EQ(flat.samples.size(), rgb.samples.size());
    int nMost = 0;
    for (size_t n = 0; n < rgb.samples.size(); ++n) nMost = std::max(nMost, std::abs(rgb.samples[n] - flat.samples[n]));
    EXPECT_LE(nMost, 1);
  }
}

TEST_F(GimpPlugin, ExportsFlattenedOverWhiteWithResolutionAndName) {
  for (const EXPORTCASE& c : ExportCases()) {
    SCOPED_TRACE(c.pszCase);
    const std::string output = Run().Path(std::string(c.pszCase) + ".ct");
    const HOSTVIEW exported = ViewWithHost(output);
    ASSERT_EQ(exported.failure, "") << Run().Errors();
    PIXELS expected;
    std::string expectedName = c.pszExpectedName != nullptr ? c.pszExpectedName : "";
    double dXPerInch = c.dXPerInch, dYPerInch = c.dYPerInch;
    if (c.pszSource != nullptr) {
      const std::string source = Run().Path(c.pszSource);
      const HOSTVIEW original = ViewWithHost(source);
      expected = Ctconv(source, "png");
      if (expectedName.empty()) expectedName = original.info.szName;  // kept from the load
      dXPerInch = original.info.dXPixelsPerInch;
      dYPerInch = original.info.dYPixelsPerInch;
    } else {
      expected = c.pfnExpected();
    }
    EXPECT_EQ(exported.info.szName, expectedName);
    EXPECT_NEAR(exported.info.dXPixelsPerInch, dXPerInch, 1e-3 * dXPerInch);
    EXPECT_NEAR(exported.info.dYPixelsPerInch, dYPerInch, 1e-3 * dYPerInch);
    EXPECT_EQ(exported.info.nDepth, expected.nChannels == 1 ? 8 : 32);
    // The file as ctconv reads it, and as the plug-in loads it back.
    EXPECT_EQ(ComparePixels(expected, Ctconv(output, "png")), "");
    const RECORD back = ReadRecord(Run().Path(std::string(c.pszCase) + ".txt"));
    ASSERT_TRUE(back.bFound) << Run().Errors();
    EXPECT_EQ(back.keptName, expectedName);
    EXPECT_EQ(ComparePixels(expected, ReadPngPixels(Run().Path(std::string(c.pszCase) + "-0.png"))), "");
  }
}

// A file the filter wrote, loaded as separations and exported with its inks
// written back, is the same file byte for byte; a load with the last values
// after that is separations again.
TEST_F(GimpPlugin, SeparationsExportBackAsTheirInksAndAreRemembered) {
  const std::vector<uint8_t> written = ReadBytes(Run().Path("written.ct"));
  const std::vector<uint8_t> again = ReadBytes(Run().Path("written-again.ct"));
  ASSERT_EQ(again.size(), written.size()) << Run().Errors();
  const auto mismatch = std::mismatch(written.begin(), written.end(), again.begin());
  EXPECT_TRUE(mismatch.first == written.end())
      << "byte " << (mismatch.first - written.begin()) << ": " << static_cast<int>(*mismatch.first) << " against "
      << static_cast<int>(*mismatch.second);
  const RECORD record = ReadRecord(Run().Path("last-values.txt"));
  ASSERT_TRUE(record.bFound) << Run().Errors();
  EXPECT_EQ(record.layerNames, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
}

// The Open dialog's preview: within the size asked for, each pixel the
// average of those it covers, with the file's own size beside it.
TEST_F(GimpPlugin, ThumbnailsAreTheAverageAtTheSizeAsked) {
  for (const char* pszFile : {"chart.ct", "columns.ct", "wedge.ct"}) {
    SCOPED_TRACE(pszFile);
    const std::string base = Run().Path(std::string("thumb-") + pszFile);
    const PIXELS thumbnail = ReadPngPixels(base + ".png");
    ASSERT_GT(thumbnail.nWidth, 0) << Run().Errors();
    const HOSTVIEW host = ViewWithHost(Run().Path(pszFile));
    EXPECT_EQ(std::max(thumbnail.nWidth, thumbnail.nHeight), std::min(16, std::max(host.info.nWidth, host.info.nHeight)));
    EXPECT_EQ(ReadText(base + "-size.txt"),
              std::to_string(host.info.nWidth) + "\n" + std::to_string(host.info.nHeight) + "\n");
    const std::string expected = base + "-expected.png";
    const RUNRESULT run = RunCtconv({"-q", "--force", "--scale", std::to_string(thumbnail.nWidth) + "x" +
                                     std::to_string(thumbnail.nHeight), "--scale-filter", "box",
                                     Run().Path(pszFile), expected});
    ASSERT_EQ(run.nExitStatus, 0) << run.err;
    EXPECT_EQ(ComparePixels(ReadPngPixels(expected), thumbnail), "");
  }
}

// GIMP prints a failed procedure's message after a line naming it.
TEST_F(GimpPlugin, FailuresShowTheHostLibrarysSentence) {
  const std::string& errors = Run().Errors();
  for (const BADCASE& c : kaBadCases) {
    const std::string sentence = ViewWithHost(Run().Path(c.pszInput)).failure;
    ASSERT_NE(sentence, "") << c.pszInput;
    EXPECT_NE(errors.find("procedure 'file-ct-load':\n" + sentence + "\n"), std::string::npos)
        << c.pszInput << ": " << sentence << "\n" << errors;
  }
  EXPECT_EQ(CountOf(errors, "procedure 'file-ct-load':"), std::size(kaBadCases)) << errors;
  // The export into a missing folder, as the host library words it.
  CTHOST* pHost = CtHostCreate(nullptr);
  CTHOST_EXPORT request{};
  request.nWidth = request.nHeight = 1;
  request.nDepth = 8;
  const std::string missing = Run().Path("no-such-folder/wedge.ct");
  ASSERT_NE(CtHostExportPath(pHost, &request, [](void*, int32_t, uint8_t*, int32_t) { return 1; }, nullptr,
                             missing.c_str(), 1),
            CTHOST_OK);
  const std::string sentence = CtHostErrorMessage(pHost);
  CtHostDestroy(pHost);
  EXPECT_NE(errors.find("procedure 'file-ct-save':\n" + sentence + "\n"), std::string::npos)
      << sentence << "\n" << errors;
  EXPECT_EQ(CountOf(errors, "procedure 'file-ct-save':"), 1u) << errors;
  EXPECT_EQ(access(Run().Path("no-such-folder").c_str(), F_OK), -1);
}

// With the press's profile the image loads as ctconv converts it, carries an
// RGB profile, and exports back through it as ctconv separates the same RGB.
TEST_F(GimpPlugin, ColourProfilesOnLoadAndExport) {
  if (access(CTCONV_TEST_CMYK_PROFILE, R_OK) != 0) GTEST_SKIP() << "no " << CTCONV_TEST_CMYK_PROFILE << " (libgs-common)";
  const std::string loaded = Run().Path("chart-managed-0.png");
  const RECORD record = ReadRecord(Run().Path("chart-managed.txt"));
  ASSERT_TRUE(record.bFound) << Run().Errors();
  EXPECT_EQ(record.nBaseType, 0);
  const std::string expected = Run().Path("chart-managed-expected.png");
  RUNRESULT run = RunCtconv({"-q", "--force", "--cmyk-profile", CTCONV_TEST_CMYK_PROFILE, "--intent", "perceptual",
                             Run().Path("chart.ct"), expected});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  EXPECT_EQ(ComparePixels(ReadPngPixels(expected), ReadPngPixels(loaded)), "");
  EXPECT_GT(std::atoi(ReadText(Run().Path("chart-managed-profile.txt")).c_str()), 128) << "no RGB profile attached";

  const std::string separated = Run().Path("chart-managed-separated.ct");
  run = RunCtconv({"-q", "--force", "--cmyk-profile", CTCONV_TEST_CMYK_PROFILE, loaded, separated});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  const PIXELS reference = Ctconv(separated, "pam");
  const PIXELS exported = Ctconv(Run().Path("chart-managed.ct"), "pam");
  ASSERT_EQ(exported.samples.size(), reference.samples.size()) << Run().Errors();
  int nMost = 0;
  for (size_t i = 0; i < reference.samples.size(); ++i) {
    nMost = std::max(nMost, std::abs(reference.samples[i] - exported.samples[i]));
  }
  EXPECT_LE(nMost, 1);
}

}  // namespace
