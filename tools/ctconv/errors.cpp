/*
 * Builds the status values that conversions return and turns them into one line of text for the
 * user. A status travels as a bare code with an optional detail; the words are looked up in a
 * single table only when the line is formatted.
 */
#include "tools/ctconv/errors.h"

#include <iterator>

namespace {

struct ERRORTEXT {
  int nCode;
  const char* pszText;
};

// Order does not matter, since the lookup compares codes and takes the first match. A code without
// an entry, CTCONV_OK among them, has no text, so a new code needs a line here to be reported in
// words.
constexpr ERRORTEXT kErrorTexts[] = {
    {FLTERR_NOMEMORY, "out of memory"},
    {FLTERR_READ, "file is shorter than its header says"},
    {FLTERR_CALLBACK, "the conversion was stopped by a failed read or write"},
    {FLTERR_BADFORMAT, "not a CT file"},
    {FLTERR_UNSUPPORTED, "unsupported separations or size"},
    {FLTERR_ABORTED, "interrupted"},
    {CTCONV_NOFILTER, "cannot load the filter library"},
    {CTCONV_BINDING, "the filter cannot load its resource module"},
    {CTCONV_OPENINPUT, "cannot read the file"},
    {CTCONV_SHORTHEADER, "file is shorter than a CT header"},
    {CTCONV_TRUNCATED, "file is shorter than its header says"},
    {CTCONV_NOTCT, "neither the input nor the output is a CT file"},
    {CTCONV_BOTHCT, "both the input and the output are CT files"},
    {CTCONV_UNKNOWNINPUT, "not a CT, TIFF, PNG or PNM file"},
    {CTCONV_BADIMAGE, "cannot decode the image"},
    {CTCONV_UNSUPPORTEDIMAGE, "unsupported image"},
    {CTCONV_OUTPUTFORMAT, "unknown output format (use .ct, .tif, .png, .ppm, .pgm or .pam)"},
    {CTCONV_EXISTS, "output exists (use --force to replace it)"},
    {CTCONV_WRITE, "cannot write"},
    {CTCONV_TOOLARGE, "image is too large"},
    {CTCONV_REGION, "region lies outside the image"},
    {CTCONV_DEPTH, "depth not possible for this conversion"},
    {CTCONV_BADROWS, "the filter delivered rows that do not fit the request"},
    {CTCONV_NOTGREYPALETTE, "palette is not grey"},
    {CTCONV_RESOLUTION, "resolution out of range"},
    {CTCONV_PAGE, "no such page"},
    {CTCONV_SAMEOUTPUT, "another input of this run writes this output"},
};

}  // namespace

CTCONVSTATUS MakeStatus(int nCode, std::string detail) {
  CTCONVSTATUS status;
  status.nCode = nCode;
  status.detail = std::move(detail);
  return status;
}

const char* DescribeError(int nCode) {
  for (const ERRORTEXT& entry : kErrorTexts) {
    if (entry.nCode == nCode) return entry.pszText;
  }
  return nullptr;
}

std::string FormatFailure(const std::string& file, const CTCONVSTATUS& status) {
  const char* pszText = DescribeError(status.nCode);
  std::string line = file + ": ";
  // The number is joined to the fallback only, because + binds tighter than ?:. An unlisted code
  // 77 for a.ct gives "a.ct: failed with error code 77"; a listed code gives its text, then any
  // detail after another colon.
  line += pszText != nullptr ? pszText : "failed with error code " + std::to_string(status.nCode);
  if (!status.detail.empty()) line += ": " + status.detail;
  return line;
}
