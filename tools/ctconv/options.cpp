/*
 * Turns the argument vector into an OPTIONS in two stages. ParseOptions first walks the arguments
 * once, sorting them into file names and options and checking each value on its own, with
 * ParseInteger, ParseRegion and ParseScale for the numbers. Checks between options, such as level
 * against compression, wait until the walk is over, so the order of the options does not matter to
 * them. The first error ends the parse with a message in *pError; what was stored before it stays
 * in *pOptions, so the options are meant for use after a true return alone.
 */
#include "tools/ctconv/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number in [nMin, nMax].
bool ParseInteger(const std::string& text, long nMin, long nMax, long* pnValue) {
  // strtol gives 0 for empty text and leaves pEnd at the terminator, so without this test the gap
  // in "1,,3,4" would count as 0.
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it on success, so a stale value would refuse
  // a good number.
  errno = 0;
  char* pEnd = nullptr;
  const long nValue = std::strtol(text.c_str(), &pEnd, 10);
  // pEnd must have reached the terminator: "12a" stops at the a and is refused.
  if (errno != 0 || *pEnd != 0 || nValue < nMin || nValue > nMax) return false;
  *pnValue = nValue;
  return true;
}

// Keeps empty parts, so the result has one part more than there are separators: "1,2,,4" gives
// four, the third empty, and empty text gives one.
std::vector<std::string> Split(const std::string& text, char cSeparator) {
  std::vector<std::string> parts;
  size_t nStart = 0;
  for (;;) {
    const size_t nAt = text.find(cSeparator, nStart);
    parts.push_back(text.substr(nStart, nAt == std::string::npos ? std::string::npos : nAt - nStart));
    if (nAt == std::string::npos) return parts;
    nStart = nAt + 1;
  }
}

// Scaled sizes stay well inside what the filter's 32-bit row sizes allow.
constexpr long kMaxScaled = 1L << 20;

// The rectangle is inclusive, so equal edges are allowed: "5,5,5,5" is one pixel. *pRect is
// written after all four numbers have passed, so a refused text leaves it as it was.
bool ParseRegion(const std::string& text, RECT* pRect) {
  const std::vector<std::string> parts = Split(text, ',');
  long n[4];
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!ParseInteger(parts[static_cast<size_t>(i)], 0, INT32_MAX, &n[i])) return false;
  }
  // The order is L,T,R,B, so index 2 is checked against 0 and index 3 against 1.
  if (n[2] < n[0] || n[3] < n[1]) return false;
  pRect->left = static_cast<int32_t>(n[0]);
  pRect->top = static_cast<int32_t>(n[1]);
  pRect->right = static_cast<int32_t>(n[2]);
  pRect->bottom = static_cast<int32_t>(n[3]);
  return true;
}

// "800x600" is cut at index 3 into 800 and 600. A further x falls into the second half, where
// ParseInteger stops at it, so "800x600x2" is refused.
bool ParseScale(const std::string& text, int32_t* pnWidth, int32_t* pnHeight) {
  const size_t nX = text.find_first_of("xX");
  if (nX == std::string::npos) return false;
  long nWidth = 0, nHeight = 0;
  if (!ParseInteger(text.substr(0, nX), 1, kMaxScaled, &nWidth) ||
      !ParseInteger(text.substr(nX + 1), 1, kMaxScaled, &nHeight)) {
    return false;
  }
  *pnWidth = static_cast<int32_t>(nWidth);
  *pnHeight = static_cast<int32_t>(nHeight);
  return true;
}

}  // namespace

// The ranges and choices named here are written out by hand; a change to the checks in
// ParseOptions needs the same change in this text.
const char* UsageText() {
  return "usage: ctconv [options] IN OUT\n"
         "       ctconv [options] -o DIR IN...\n"
         "       ctconv info FILE.ct...\n"
         "\n"
         "Converts Scitex CT files to TIFF, PNG or PNM and back; the file names'\n"
         "extensions (.ct .tif .png .ppm .pgm .pam) choose the formats.\n"
         "\n"
         "  --region L,T,R,B  import only this inclusive rectangle (pixels, y from the top)\n"
         "  --scale WxH       import the whole image scaled to W x H pixels\n"
         "  --depth 8|24|32   grey, RGB or CMYK (default: by the file and the format)\n"
         "  --name NAME       image name in an exported CT header (default: output base name)\n"
         "  --page N          export page N (from 0) of a TIFF of several pages; without it\n"
         "                    page N of such a file becomes OUT-N.ct\n"
         "  -o DIR            write every output into DIR, named after its input\n"
         "  --to FORMAT       with -o: what CT inputs become (tif, png, ppm, pgm, pam; default tif);\n"
         "                    other inputs always become .ct\n"
         "  --compress C      TIFF compression: lzw (default), deflate, zstd, packbits or none\n"
         "  --level N         deflate (TIFF and PNG) 1 to 9, zstd 1 to 19\n"
         "  --threads N       threads for one file (default: the cores shared among the files)\n"
         "  -j N              convert N files at once (default: one per core)\n"
         "  --force           replace existing outputs\n"
         "  -q                no progress bar\n"
         "  --help, --version\n";
}

// Values are stored as they come, so an option given twice keeps its last value, while file names
// add up in their order.
bool ParseOptions(int argc, char** argv, OPTIONS* pOptions, std::string* pError) {
  int i = 1;
  // The word is a command in first place alone: in "ctconv -- info out.ct" it is a file name.
  if (argc > 1 && std::strcmp(argv[1], "info") == 0) {
    pOptions->bInfo = true;
    i = 2;
  }
  bool bOptionsEnd = false;
  bool bCompress = false;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" counts as a file name, not an option, and after "--" so does a name such as
    // "-x.ct".
    if (bOptionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      pOptions->files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      bOptionsEnd = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool bHasValue = false;
    const size_t nEquals = arg.find('=');
    // Long options alone are cut, and at the first "=", so "--name=a=b" gives the value "a=b"; a
    // file name containing "=" has already been stored whole above.
    if (arg.rfind("--", 0) == 0 && nEquals != std::string::npos) {
      name = arg.substr(0, nEquals);
      value = arg.substr(nEquals + 1);
      bHasValue = true;
    }
    // Uses the text after "=" if there was one, else the next argument, and then advances i so
    // that the loop does not read it again. That argument is taken whatever it looks like: "-o
    // --force" names the directory "--force".
    const auto TakeValue = [&]() -> bool {
      if (bHasValue) return true;
      if (i + 1 >= argc) {
        *pError = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    long nValue = 0;
    if (name == "--help" || name == "-h") {
      pOptions->bHelp = true;
    } else if (name == "--version") {
      pOptions->bVersion = true;
    } else if (name == "--force" || name == "-f") {
      pOptions->bForce = true;
    } else if (name == "-q" || name == "--quiet") {
      pOptions->bQuiet = true;
    } else if (name == "--region") {
      if (!TakeValue()) return false;
      if (!ParseRegion(value, &pOptions->import.rcRegion)) {
        *pError = "--region wants L,T,R,B with L <= R and T <= B, got '" + value + "'";
        return false;
      }
      pOptions->import.bRegion = true;
    } else if (name == "--scale") {
      if (!TakeValue()) return false;
      if (!ParseScale(value, &pOptions->import.nScaleWidth, &pOptions->import.nScaleHeight)) {
        *pError = "--scale wants WxH, each 1 to " + std::to_string(kMaxScaled) + ", got '" + value + "'";
        return false;
      }
      pOptions->import.bScale = true;
    } else if (name == "--depth") {
      if (!TakeValue()) return false;
      if (!ParseInteger(value, 8, 32, &nValue) || (nValue != 8 && nValue != 24 && nValue != 32)) {
        *pError = "--depth wants 8, 24 or 32, got '" + value + "'";
        return false;
      }
      pOptions->nDepth = static_cast<int>(nValue);
    } else if (name == "--page") {
      if (!TakeValue()) return false;
      if (!ParseInteger(value, 0, INT32_MAX, &nValue)) {
        *pError = "--page wants a page number from 0, got '" + value + "'";
        return false;
      }
      pOptions->nPage = static_cast<int32_t>(nValue);
    } else if (name == "--name") {
      if (!TakeValue()) return false;
      pOptions->bName = true;
      pOptions->name = value;
    } else if (name == "-o" || name == "--output-dir") {
      if (!TakeValue()) return false;
      pOptions->outputDirectory = value;
    } else if (name == "--to") {
      if (!TakeValue()) return false;
      // The dot makes the value look like a file extension, so that the lookup for file names
      // serves here too.
      pOptions->toFormat = FormatFromName("." + value);
      if (pOptions->toFormat == FORMAT::UNKNOWN || pOptions->toFormat == FORMAT::CT) {
        *pError = "--to wants tif, png, ppm, pgm or pam, got '" + value + "'";
        return false;
      }
    } else if (name == "--compress") {
      if (!TakeValue()) return false;
      if (!CompressionFromName(value.c_str(), &pOptions->write.compression)) {
        *pError = "--compress wants lzw, deflate, zstd, packbits or none, got '" + value + "'";
        return false;
      }
      // A name that is known but whose codec this build lacks gets a message of its own, apart
      // from a misspelt one.
      if (!CompressionBuiltIn(pOptions->write.compression)) {
        *pError = "--compress " + value + " is not built into this ctconv";
        return false;
      }
      // Tells a compression that was asked for from the default; the level check after the loop
      // depends on the difference.
      bCompress = true;
    } else if (name == "--level") {
      if (!TakeValue()) return false;
      // The wider zstd range is accepted for now, since --compress may still follow; the limit of
      // 9 is applied after the loop.
      if (!ParseInteger(value, 1, 19, &nValue)) {
        *pError = "--level wants 1 to 9 (deflate) or 1 to 19 (zstd), got '" + value + "'";
        return false;
      }
      pOptions->write.nLevel = static_cast<int>(nValue);
    } else if (name == "--threads") {
      if (!TakeValue()) return false;
      if (!ParseInteger(value, 1, 1024, &nValue)) {
        *pError = "--threads wants a number from 1 to 1024, got '" + value + "'";
        return false;
      }
      pOptions->nThreads = static_cast<int>(nValue);
    } else if (name == "-j" || name == "--jobs" || (name.rfind("-j", 0) == 0 && name.size() > 2)) {
      // "-j8" carries its number in the name. "--jobs" is longer than two characters as well, but
      // its second one is a dash, so it goes on to TakeValue.
      if (name.size() > 2 && name[1] == 'j') {
        value = name.substr(2);
      } else if (!TakeValue()) {
        return false;
      }
      if (!ParseInteger(value, 1, 1024, &nValue)) {
        *pError = "-j wants a number of jobs from 1 to 1024, got '" + value + "'";
        return false;
      }
      pOptions->nJobs = static_cast<int>(nValue);
    } else {
      *pError = "unknown option " + arg;
      return false;
    }
  }
  // Returns ahead of the file checks, so that "ctconv --help" succeeds without files; an unknown
  // option anywhere on the line has already failed in the loop.
  if (pOptions->bHelp || pOptions->bVersion) return true;
  pOptions->import.nDepth = pOptions->nDepth;
  const TIFFCOMPRESSION compression = pOptions->write.compression;
  // "--level 5 --compress lzw" fails here, but "--level 5" alone passes, because the level also
  // applies to PNG, which has no --compress choice.
  if (pOptions->write.nLevel > 0 && bCompress && compression != TIFFCOMPRESSION::DEFLATE &&
      compression != TIFFCOMPRESSION::ZSTD) {
    *pError = std::string("--level is for deflate and zstd, not ") + CompressionName(compression);
    return false;
  }
  // "--level 12 --compress deflate" gets past the check above and is stopped here.
  if (pOptions->write.nLevel > 9 && compression != TIFFCOMPRESSION::ZSTD) {
    *pError = "--level above 9 is for zstd alone";
    return false;
  }
  if (pOptions->import.bRegion && pOptions->import.bScale) {
    *pError = "--region and --scale cannot be combined: a scaled import takes the whole image";
    return false;
  }
  if (pOptions->bInfo) {
    if (pOptions->files.empty()) {
      *pError = "info needs at least one file";
      return false;
    }
    return true;
  }
  // Without a directory the two names are the input and the output, so a third one is an error,
  // not another input.
  if (pOptions->outputDirectory.empty()) {
    if (pOptions->files.size() != 2) {
      *pError = "give one input and one output, or -o DIR and the inputs";
      return false;
    }
  } else if (pOptions->files.empty()) {
    *pError = "-o needs at least one input";
    return false;
  }
  return true;
}
