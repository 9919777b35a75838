#include "tools/ctconv/command/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number in [nMin, nMax].
bool ParseInteger(const std::string& text, long nMin, long nMax, long* pnValue) {
  if (text.empty()) return false;
  errno = 0;
  char* pEnd = nullptr;
  const long nValue = std::strtol(text.c_str(), &pEnd, 10);
  if (errno != 0 || *pEnd != 0 || nValue < nMin || nValue > nMax) return false;
  *pnValue = nValue;
  return true;
}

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

// A size in bytes with an optional K, M or G (powers of 1024), at least 1 MiB.
bool ParseByteCount(const std::string& text, uint64_t* pcbValue) {
  std::string digits = text;
  int nShift = 0;
  if (!digits.empty()) {
    const char cUnit = static_cast<char>(std::toupper(static_cast<unsigned char>(digits.back())));
    nShift = cUnit == 'K' ? 10 : cUnit == 'M' ? 20 : cUnit == 'G' ? 30 : 0;
    if (nShift != 0) digits.pop_back();
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 13) {
    return false;
  }
  const uint64_t nValue = std::strtoull(digits.c_str(), nullptr, 10);  // at most 13 digits: no overflow
  if (nValue > (uint64_t{1} << 50) >> nShift) return false;  // 1 PiB at most
  const uint64_t cbValue = nValue << nShift;
  if (cbValue < (uint64_t{1} << 20)) return false;
  *pcbValue = cbValue;
  return true;
}

// Scaled sizes stay well inside what the filter's 32-bit row sizes allow.
constexpr long kMaxScaled = 1L << 20;

bool ParseRegion(const std::string& text, IMPORTREQUEST* pRequest) {
  const std::vector<std::string> parts = Split(text, ',');
  long n[4];
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!ParseInteger(parts[static_cast<size_t>(i)], 0, INT32_MAX, &n[i])) return false;
  }
  if (n[2] < n[0] || n[3] < n[1]) return false;
  pRequest->nLeft = static_cast<int32_t>(n[0]);
  pRequest->nTop = static_cast<int32_t>(n[1]);
  pRequest->nRight = static_cast<int32_t>(n[2]);
  pRequest->nBottom = static_cast<int32_t>(n[3]);
  return true;
}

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

// "K/N": shard K (from 1) of N.
bool ParseShard(const std::string& text, int32_t* pnShard, int32_t* pnShards) {
  const size_t nSlash = text.find('/');
  long nShard = 0, nShards = 0;
  if (nSlash == std::string::npos || !ParseInteger(text.substr(nSlash + 1), 1, INT32_MAX, &nShards) ||
      !ParseInteger(text.substr(0, nSlash), 1, nShards, &nShard)) {
    return false;
  }
  *pnShard = static_cast<int32_t>(nShard);
  *pnShards = static_cast<int32_t>(nShards);
  return true;
}

// Long options without a one-letter form are numbered from here.
enum : int {
  OPT_VERSION = 256,
  OPT_REGION,
  OPT_SCALE,
  OPT_SCALEFILTER,
  OPT_DEPTH,
  OPT_NAME,
  OPT_PAGE,
  OPT_PARTIAL,
  OPT_TO,
  OPT_KEEPPATHS,
  OPT_JSON,
  OPT_SHORT,
  OPT_COMPRESS,
  OPT_LEVEL,
  OPT_THREADS,
  OPT_KEEPEXT,
  OPT_FILESFROM,
  OPT_SHARD,
  OPT_MANIFEST,
  OPT_RESUME,
  OPT_MAXMEMORY,
  OPT_CMYKPROFILE,
  OPT_RGBPROFILE,
  OPT_INTENT,
  OPT_NOBPC,
  OPT_CLEANTEMPORARIES,
};

constexpr int FormatBit(FORMAT format) { return 1 << static_cast<int>(format); }
constexpr int kTiff = FormatBit(FORMAT::TIFF);
constexpr int kTiffOrPng = FormatBit(FORMAT::TIFF) | FormatBit(FORMAT::PNG);
constexpr int kThreaded = kTiffOrPng | FormatBit(FORMAT::CT);  // encoders, and TIFF strips read for a CT file

struct OPTIONDEF {
  const char* pszLong;
  int nHasArg;   // no_argument or required_argument
  int nId;       // the letter of its short form, or an OPT_ number
  int nScopes;   // OPTSCOPE_*
  const char* pszShown;  // as messages name it
  int nOutputs = 0;      // FormatBit()s of the outputs it is for; 0: any
};

// Every option, once: getopt_long's table and the scope checks are made from it.
constexpr OPTIONDEF kOptions[] = {
    // usage and options, on standard output
    {"help", no_argument, 'h', OPTSCOPE_ANY, "--help"},
    // ctconv's version
    {"version", no_argument, OPT_VERSION, OPTSCOPE_ANY, "--version"},
    // no progress bar and no messages but errors
    {"quiet", no_argument, 'q', OPTSCOPE_ANY, "-q"},
    // replace an existing output
    {"force", no_argument, 'f', OPTSCOPE_CONVERT | OPTSCOPE_NAMEDOUTPUT, "--force"},
    // only this rectangle of a CT input
    {"region", required_argument, OPT_REGION, OPTSCOPE_READCT, "--region"},
    // a CT input resampled to this size
    {"scale", required_argument, OPT_SCALE, OPTSCOPE_READCT, "--scale"},
    // how --scale resamples: nearest (the default) or box, the average
    {"scale-filter", required_argument, OPT_SCALEFILTER, OPTSCOPE_READCT, "--scale-filter"},
    // 8 grey, 24 RGB or 32 CMYK: the depth written
    {"depth", required_argument, OPT_DEPTH, OPTSCOPE_CONVERT, "--depth"},
    // the name written in a CT output's header
    {"name", required_argument, OPT_NAME, OPTSCOPE_WRITECT, "--name"},
    // which page (directory) of a TIFF input
    {"page", required_argument, OPT_PAGE, OPTSCOPE_CONVERT, "--page"},
    // a CT input cut short read as far as it goes
    {"partial", no_argument, OPT_PARTIAL, OPTSCOPE_READCT, "--partial"},
    // outputs go into this folder
    {"output-dir", required_argument, 'o', OPTSCOPE_CONVERT, "-o"},
    // the output format when no output is named
    {"to", required_argument, OPT_TO, OPTSCOPE_CONVERT, "--to"},
    // files converted at once
    {"jobs", required_argument, 'j', OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "-j"},
    // -o keeps each input's folders below it
    {"keep-paths", no_argument, OPT_KEEPPATHS, OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "--keep-paths"},
    // info as JSON
    {"json", no_argument, OPT_JSON, OPTSCOPE_INFO, "--json"},
    // info as one line a file
    {"short", no_argument, OPT_SHORT, OPTSCOPE_INFO, "--short"},
    // a TIFF output's compression
    {"compress", required_argument, OPT_COMPRESS, OPTSCOPE_READCT, "--compress", kTiff},
    // the compression level of TIFF deflate/zstd or PNG
    {"level", required_argument, OPT_LEVEL, OPTSCOPE_READCT, "--level", kTiffOrPng},
    // threads that compress or decode one file's strips
    {"threads", required_argument, OPT_THREADS, OPTSCOPE_CONVERT, "--threads", kThreaded},
    // a line per file on what was read and written, and how
    {"verbose", no_argument, 'v', OPTSCOPE_CONVERT, "-v"},
    // -o names a.png a.png.ct, so a.png and a.tif both convert
    {"keep-ext", no_argument, OPT_KEEPEXT, OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "--keep-ext"},
    // more inputs, one a line, from a file or standard input
    {"files-from", required_argument, OPT_FILESFROM, OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "--files-from"},
    // --files-from's names end in NUL, not newline
    {"null", no_argument, '0', OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "-0"},
    // only the inputs of shard K of N
    {"shard", required_argument, OPT_SHARD, OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "--shard"},
    // a JSON line per input: its outputs, their sizes and checksums, the outcome
    {"manifest", required_argument, OPT_MANIFEST, OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "--manifest"},
    // skip inputs the manifest shows done, with their outputs intact
    {"resume", no_argument, OPT_RESUME, OPTSCOPE_CONVERT | OPTSCOPE_BATCH, "--resume"},
    // the working memory one conversion may take
    {"max-memory", required_argument, OPT_MAXMEMORY, OPTSCOPE_CONVERT, "--max-memory"},
    // the ICC profile of the press the CT files are separated for: colours converted through it
    {"cmyk-profile", required_argument, OPT_CMYKPROFILE, OPTSCOPE_CONVERT, "--cmyk-profile"},
    // the ICC profile of RGB images (default: sRGB), with --cmyk-profile
    {"rgb-profile", required_argument, OPT_RGBPROFILE, OPTSCOPE_CONVERT, "--rgb-profile"},
    // the rendering intent of the conversion, with --cmyk-profile
    {"intent", required_argument, OPT_INTENT, OPTSCOPE_CONVERT, "--intent"},
    // no black-point compensation, with --cmyk-profile
    {"no-bpc", no_argument, OPT_NOBPC, OPTSCOPE_CONVERT, "--no-bpc"},
    // remove the temporary files killed runs left below DIR, and nothing else
    {"clean-temporaries", required_argument, OPT_CLEANTEMPORARIES, OPTSCOPE_CONVERT, "--clean-temporaries"},
};
constexpr char kShortOptions[] = ":hqfvo:j:0";  // ':' first: a missing value is told apart
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

int OptionIndex(int nId) {
  for (int i = 0; i < kOptionCount; ++i) {
    if (kOptions[i].nId == nId) return i;
  }
  return -1;
}

bool Given(const OPTIONS& options, int nId) {
  for (int nIndex : options.given) {
    if (kOptions[nIndex].nId == nId) return true;
  }
  return false;
}

// The option's value into the record; false with the reason.
bool TakeOption(int nId, const std::string& value, OPTIONS* pOptions, std::string* pError) {
  long nValue = 0;
  switch (nId) {
    case 'h': pOptions->bHelp = true; return true;
    case OPT_VERSION: pOptions->bVersion = true; return true;
    case 'q': pOptions->bQuiet = true; return true;
    case 'f': pOptions->bForce = true; return true;
    case OPT_KEEPPATHS: pOptions->bKeepPaths = true; return true;
    case 'v': pOptions->bVerbose = true; return true;
    case OPT_KEEPEXT: pOptions->bKeepExtension = true; return true;
    case '0': pOptions->bNullSeparated = true; return true;
    case OPT_RESUME: pOptions->bResume = true; return true;
    case OPT_NOBPC: pOptions->colour.bBlackPoint = false; return true;
    case OPT_CMYKPROFILE:
    case OPT_RGBPROFILE:
      if (value.empty()) {
        *pError = std::string(nId == OPT_CMYKPROFILE ? "--cmyk-profile" : "--rgb-profile") + " wants an ICC file, got ''";
        return false;
      }
      (nId == OPT_CMYKPROFILE ? pOptions->colour.cmykProfile : pOptions->colour.rgbProfile) = value;
      return true;
    case OPT_INTENT:
      if (!IntentFromName(value, &pOptions->colour.nIntent)) {
        *pError = "--intent wants perceptual, relative, saturation or absolute, got '" + value + "'";
        return false;
      }
      return true;
    case OPT_FILESFROM:
    case OPT_MANIFEST:
      if (value.empty()) {
        *pError = std::string(nId == OPT_MANIFEST ? "--manifest" : "--files-from") + " wants a file, got ''";
        return false;
      }
      (nId == OPT_MANIFEST ? pOptions->manifest : pOptions->filesFrom) = value;
      return true;
    case OPT_SHARD:
      if (!ParseShard(value, &pOptions->nShard, &pOptions->nShards)) {
        *pError = "--shard wants K/N with 1 <= K <= N, got '" + value + "'";
        return false;
      }
      return true;
    case OPT_JSON: pOptions->infoStyle = INFOSTYLE::JSON; return true;
    case OPT_SHORT: pOptions->infoStyle = INFOSTYLE::SHORT; return true;
    case OPT_REGION:
      if (!ParseRegion(value, &pOptions->import)) {
        *pError = "--region wants L,T,R,B with L <= R and T <= B, got '" + value + "'";
        return false;
      }
      pOptions->import.bRegion = true;
      return true;
    case OPT_SCALE:
      if (!ParseScale(value, &pOptions->import.nScaleWidth, &pOptions->import.nScaleHeight)) {
        *pError = "--scale wants WxH, each 1 to " + std::to_string(kMaxScaled) + ", got '" + value + "'";
        return false;
      }
      pOptions->import.bScale = true;
      return true;
    case OPT_SCALEFILTER:
      if (value != "nearest" && value != "box") {
        *pError = "--scale-filter wants nearest or box, got '" + value + "'";
        return false;
      }
      pOptions->import.bAverage = value == "box";
      return true;
    case OPT_DEPTH:
      if (!ParseInteger(value, 8, 32, &nValue) || (nValue != 8 && nValue != 24 && nValue != 32)) {
        *pError = "--depth wants 8, 24 or 32, got '" + value + "'";
        return false;
      }
      pOptions->nDepth = static_cast<int>(nValue);
      return true;
    case OPT_PAGE:
      if (!ParseInteger(value, 0, INT32_MAX, &nValue)) {
        *pError = "--page wants a page number from 0, got '" + value + "'";
        return false;
      }
      pOptions->nPage = static_cast<int32_t>(nValue);
      return true;
    case OPT_PARTIAL: pOptions->import.bPartial = true; return true;
    case OPT_NAME:
      pOptions->bName = true;
      pOptions->name = value;
      return true;
    case 'o':
      if (value.empty()) {
        *pError = "-o wants a directory, got ''";
        return false;
      }
      pOptions->outputDirectory = value;
      return true;
    case OPT_TO:
      pOptions->toFormat = FormatFromName("." + value);
      if (pOptions->toFormat == FORMAT::UNKNOWN) {
        *pError = "--to wants ct, tif, png, ppm, pgm, pnm or pam, got '" + value + "'";
        return false;
      }
      return true;
    case 'j':
      if (!ParseInteger(value, 1, 1024, &nValue)) {
        *pError = "-j wants a number of jobs from 1 to 1024, got '" + value + "'";
        return false;
      }
      pOptions->nJobs = static_cast<int>(nValue);
      return true;
    case OPT_COMPRESS:
      if (!CompressionFromName(value.c_str(), &pOptions->write.compression)) {
        *pError = "--compress wants lzw, deflate, zstd, packbits or none, got '" + value + "'";
        return false;
      }
      return true;
    case OPT_LEVEL:
      if (!ParseInteger(value, 1, 19, &nValue)) {
        *pError = "--level wants 1 to 9 (deflate) or 1 to 19 (zstd), got '" + value + "'";
        return false;
      }
      pOptions->write.nLevel = static_cast<int>(nValue);
      return true;
    case OPT_THREADS:
      if (!ParseInteger(value, 1, 1024, &nValue)) {
        *pError = "--threads wants a number from 1 to 1024, got '" + value + "'";
        return false;
      }
      pOptions->nThreads = static_cast<int>(nValue);
      return true;
    case OPT_CLEANTEMPORARIES:
      if (value.empty()) {
        *pError = "--clean-temporaries wants a directory, got ''";
        return false;
      }
      pOptions->cleanFolder = value;
      return true;
    case OPT_MAXMEMORY:
      if (!ParseByteCount(value, &pOptions->cbMaxMemory)) {
        *pError = "--max-memory wants a size of at least 1M such as 512M or 4G, got '" + value + "'";
        return false;
      }
      return true;
    default:
      *pError = "option not handled";
      return false;
  }
}

// The long option an argument names ("--sc=1" names "sc"); "" for none.
std::string LongName(const std::string& arg) {
  if (arg.rfind("--", 0) != 0 || arg.size() == 2) return "";
  return arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
}

// The reason getopt_long refused what it read last: optopt is 0 for an
// unknown long option and the option's number otherwise, and a long option
// is always the argument just passed (a short one may sit in a cluster).
std::string DescribeRefusal(int nResult, int argc, char** argv) {
  const std::string name = optind >= 1 && optind <= argc ? LongName(argv[optind - 1]) : "";
  const int nIndex = OptionIndex(optopt);
  const bool bLong = optopt == 0 || optopt >= 256 ||
                     (nIndex >= 0 && !name.empty() && std::string(kOptions[nIndex].pszLong).rfind(name, 0) == 0);
  if (!bLong) {
    const std::string shown = "-" + std::string(1, static_cast<char>(optopt));
    return nResult == ':' ? "option " + shown + " needs a value" : "unknown option " + shown;
  }
  if (nIndex >= 0) {
    // By the option's kind, not by what getopt_long returned: a value given
    // to an option that takes none is ':' in some implementations (mingw-w64's)
    // and '?' in others (glibc's).
    const std::string shown = std::string("--") + kOptions[nIndex].pszLong;
    return kOptions[nIndex].nHasArg == no_argument ? "option " + shown + " takes no value"
                                                   : "option " + shown + " needs a value";
  }
  std::string matches;
  int nMatches = 0;
  for (const OPTIONDEF& def : kOptions) {
    if (std::string(def.pszLong).rfind(name, 0) != 0) continue;
    matches += std::string(nMatches++ == 0 ? "" : ", ") + "--" + def.pszLong;
  }
  if (nMatches > 1) return "option --" + name + " is ambiguous (" + matches + ")";
  return "unknown option --" + name;
}

// The options given that the command does not take.
bool CheckScopes(const OPTIONS& options, std::string* pError) {
  const bool bBatch = !options.outputDirectory.empty();
  for (int nIndex : options.given) {
    const OPTIONDEF& def = kOptions[nIndex];
    const std::string shown = def.pszShown;
    if (options.bInfo && (def.nScopes & OPTSCOPE_INFO) == 0) {
      *pError = shown + " does not apply to info";
      return false;
    }
    if (options.bInfo) continue;
    if ((def.nScopes & OPTSCOPE_CONVERT) == 0) {
      *pError = shown + " applies only to info";
      return false;
    }
    if ((def.nScopes & OPTSCOPE_BATCH) != 0 && !bBatch) {
      *pError = shown + " applies only with -o DIR";
      return false;
    }
  }
  // Without the press's profile there is no conversion for them to shape.
  for (int nId : {OPT_RGBPROFILE, OPT_INTENT, OPT_NOBPC}) {
    if (Given(options, nId) && !options.colour.Managed()) {
      *pError = std::string(kOptions[OptionIndex(nId)].pszShown) + " applies only with --cmyk-profile";
      return false;
    }
  }
  if (Given(options, OPT_JSON) && Given(options, OPT_SHORT)) {
    *pError = "--json and --short cannot be combined";
    return false;
  }
  return true;
}

}  // namespace

bool OptionApplies(int nIndex, const OPTIONS& options, bool bWritesCt, FORMAT output, bool bStandardOutput) {
  const OPTIONDEF& def = kOptions[nIndex];
  if ((def.nScopes & (bWritesCt ? OPTSCOPE_WRITECT : OPTSCOPE_READCT)) == 0) return false;
  if ((def.nScopes & OPTSCOPE_NAMEDOUTPUT) != 0 && bStandardOutput) return false;
  // A TIFF's level is that of its deflate or zstd strips: lzw has none; and
  // uncompressed strips are written from the rows, on no thread of their own.
  const TIFFCOMPRESSION compression = options.write.compression;
  if (def.nId == OPT_LEVEL && output == FORMAT::TIFF) {
    return compression == TIFFCOMPRESSION::DEFLATE || compression == TIFFCOMPRESSION::ZSTD;
  }
  if (def.nId == OPT_THREADS && output == FORMAT::TIFF && compression == TIFFCOMPRESSION::NONE) return false;
  return def.nOutputs == 0 || (def.nOutputs & FormatBit(output)) != 0;
}

const char* OptionShown(int nIndex) { return kOptions[nIndex].pszShown; }

const char* OptionRequirement(int nIndex) {
  const OPTIONDEF& def = kOptions[nIndex];
  if ((def.nScopes & OPTSCOPE_NAMEDOUTPUT) != 0) return "when writing to a file (standard output replaces nothing)";
  if (def.nOutputs == kTiff) return "when writing TIFF";
  if (def.nId == OPT_LEVEL) return "when writing PNG, or TIFF with --compress deflate or zstd";
  if (def.nOutputs == kTiffOrPng) return "when writing TIFF or PNG";
  if (def.nOutputs == kThreaded) return "when writing PNG, a CT file, or TIFF compressed (not --compress none)";
  return (def.nScopes & OPTSCOPE_CONVERT) == OPTSCOPE_READCT ? "when reading a CT file" : "when writing a CT file";
}

const char* UsageText() {
  return "usage: ctconv [options] IN OUT\n"
         "       ctconv [options] -o DIR IN...\n"
         "       ctconv info [--json | --short] FILE.ct...\n"
         "\n"
         "Converts Scitex CT files to TIFF, PNG or PNM and back; the file names'\n"
         "extensions (.ct .sct .tif .tiff .png .ppm .pgm .pnm .pam) choose the formats.\n"
         "\n"
         "Reading a CT file:\n"
         "  --region L,T,R,B  import only the region: left, top, right, bottom, inclusive,\n"
         "                    y from the top\n"
         "  --scale WxH       import the whole image scaled to W x H pixels\n"
         "  --scale-filter F  nearest (default: each pixel one of the file's) or box (each\n"
         "                    pixel the average of those it covers)\n"
         "  --partial         a CT file cut short is written as far as it goes, the rest white\n"
         "                    (still reported, exit status 1)\n"
         "Writing a CT file:\n"
         "  --name NAME       image name in the CT header (default: the output's base name)\n"
         "Either way:\n"
         "  --depth 8|24|32   grey, RGB or CMYK (default: by the file and the format)\n"
         "  --page N          convert page N (from 0) of a TIFF of several pages; without it\n"
         "                    page N of such a file becomes OUT-N.ct\n"
         "  --force           replace existing outputs\n"
         "  -q, --quiet       no progress bar\n"
         "  -v, --verbose     a line per file: what was read, what was written and how\n"
         "  --threads N       threads for one file: compressing TIFF or PNG, decoding a TIFF's\n"
         "                    strips (default: the cores shared among the files at once)\n"
         "  --max-memory SIZE working memory for one conversion, and the most of standard\n"
         "                    input held (K, M, G; default 1G); a file needing more is refused\n"
         "  --clean-temporaries DIR  remove the temporary files runs that were killed left\n"
         "                    below DIR (.NAME.ctconv-XXXXXX), none a running ctconv writes\n"
         "Colour (ICC profiles; without --cmyk-profile, RGB is the sum of the inks):\n"
         "  --cmyk-profile FILE  the press the CT files are separated for: CT to RGB or grey\n"
         "                    and RGB or grey to CT go through it (an input's embedded\n"
         "                    profile, or --rgb-profile); outputs embed the profile they hold\n"
         "  --rgb-profile FILE   the RGB side (default: sRGB, built in)\n"
         "  --intent I        perceptual, relative (default), saturation or absolute\n"
         "  --no-bpc          no black-point compensation (on by default)\n"
         "Writing TIFF or PNG:\n"
         "  --compress C      TIFF compression: lzw (default), deflate, zstd, packbits or none\n"
         "  --level N         deflate (TIFF and PNG) 1 to 9, zstd 1 to 19\n"

         "Many files:\n"
         "  -o DIR            write every output into DIR (made if missing), named after\n"
         "                    its input\n"
         "  --to FORMAT       what CT inputs become (tif, png, ppm, pgm, pam; default tif);\n"
         "                    other inputs always become .ct\n"
         "  --keep-paths      keep each input's folders below DIR (x/a.ct -> DIR/x/a.tif)\n"
         "  -j N              convert N files at once (default: one per core)\n"
         "  --keep-ext        keep the input's extension in the output's name\n"
         "                    (a.png -> DIR/a.png.ct), so a.png and a.tif both convert\n"
         "  --files-from FILE more inputs, one a line (FILE - : standard input)\n"
         "  -0                --files-from's names end in NUL instead of newline\n"
         "  --shard K/N       only shard K (1 to N) of the inputs, split by their names\n"
         "                    alike on every machine given the same list\n"
         "  --manifest FILE   write a JSON line per input: outputs, bytes, SHA-256, status\n"
         "  --resume          skip inputs --manifest shows done, their outputs intact;\n"
         "                    redo the rest, replacing what they left\n"
         "Info:\n"
         "  --json            one JSON object a file, each on a line of its own\n"
         "  --short           one line a file\n"
         "\n"
         "  --help, --version\n";
}

bool ParseOptions(int argc, char** argv, OPTIONS* pOptions, std::string* pError) {
  option longOptions[kOptionCount + 1] = {};
  for (int i = 0; i < kOptionCount; ++i) {
    longOptions[i] = {kOptions[i].pszLong, kOptions[i].nHasArg, nullptr, kOptions[i].nId};
  }
  opterr = 0;  // its messages are ours
  optind = 0;  // a fresh scan
  for (;;) {
    const int nResult = getopt_long(argc, argv, kShortOptions, longOptions, nullptr);
    if (nResult == -1) break;
    const int nIndex = nResult == '?' || nResult == ':' ? -1 : OptionIndex(nResult);
    if (nIndex < 0) {
      *pError = DescribeRefusal(nResult, argc, argv);
      return false;
    }
    if (!TakeOption(nResult, optarg != nullptr ? optarg : "", pOptions, pError)) return false;
    pOptions->given.push_back(nIndex);
  }
  for (int i = optind; i < argc; ++i) pOptions->files.push_back(argv[i]);
  if (pOptions->bHelp || pOptions->bVersion) return true;
  // "info" is the command when it is the first argument that is no option.
  if (!pOptions->files.empty() && pOptions->files[0] == "info") {
    pOptions->bInfo = true;
    pOptions->files.erase(pOptions->files.begin());
  }
  pOptions->import.nDepth = pOptions->nDepth;
  if (!CheckScopes(*pOptions, pError)) return false;
  if (pOptions->bInfo) {
    if (pOptions->files.empty()) {
      *pError = "info needs at least one file";
      return false;
    }
    if (std::count(pOptions->files.begin(), pOptions->files.end(), "-") > 1) {
      *pError = "standard input (-) can be read once";
      return false;
    }
    return true;
  }
  if (!pOptions->cleanFolder.empty()) {
    // A command of its own: what it removes is all it does.
    for (int nIndex : pOptions->given) {
      const int nId = kOptions[nIndex].nId;
      if (nId != OPT_CLEANTEMPORARIES && nId != 'q' && nId != 'v') {
        *pError = std::string(kOptions[nIndex].pszShown) + " does not apply to --clean-temporaries";
        return false;
      }
    }
    if (!pOptions->files.empty()) {
      *pError = "--clean-temporaries takes no files: it removes ctconv's temporary files below DIR";
      return false;
    }
    return true;
  }
  if (pOptions->import.bRegion && pOptions->import.bScale) {
    *pError = "--region and --scale cannot be combined: a scaled import takes the whole image";
    return false;
  }
  const TIFFCOMPRESSION compression = pOptions->write.compression;
  if (pOptions->write.nLevel > 0 && Given(*pOptions, OPT_COMPRESS) && compression != TIFFCOMPRESSION::DEFLATE &&
      compression != TIFFCOMPRESSION::ZSTD) {
    *pError = std::string("--level is for deflate and zstd, not ") + CompressionName(compression);
    return false;
  }
  if (pOptions->write.nLevel > 9 && compression != TIFFCOMPRESSION::ZSTD) {
    *pError = "--level above 9 is for zstd alone";
    return false;
  }
  if (pOptions->outputDirectory.empty()) {
    if (pOptions->files.size() != 2) {
      *pError = pOptions->files.size() < 2 ? "give an input and an output, or -o DIR and the inputs"
                                           : "give one input and one output, or -o DIR and the inputs";
      return false;
    }
    if (Given(*pOptions, OPT_TO) && pOptions->files[1] != "-") {
      *pError = "--to applies only with -o DIR or to standard output (-); the output's name gives its format";
      return false;
    }
    return true;
  }
  if (pOptions->files.empty() && pOptions->filesFrom.empty()) {
    *pError = "-o needs at least one input (or --files-from)";
    return false;
  }
  if (pOptions->bNullSeparated && pOptions->filesFrom.empty()) {
    *pError = "-0 applies only with --files-from";
    return false;
  }
  if (pOptions->bResume && pOptions->manifest.empty()) {
    *pError = "--resume needs --manifest FILE: the record of what is done";
    return false;
  }
  if (pOptions->toFormat == FORMAT::CT) {
    *pError = "--to ct cannot be used with -o: only CT inputs take --to, and they become images";
    return false;
  }
  return true;
}
