/*
 * Turns a status code and its detail into the single line a user reads. FormatFailure splits codes
 * by range: the host library's carry their whole sentence in the detail, while ctconv's own are
 * looked up in a table and the detail, if there is one, follows the table's words. A code without
 * words still gives a line, with its number in it.
 */
#include "tools/ctconv/command/errors.h"

namespace {

struct ERRORTEXT {
  int nCode;
  const char* pszText;
};

constexpr ERRORTEXT kErrorTexts[] = {
    {CTCONV_OPENINPUT, "cannot read the file"},
    {CTCONV_TRUNCATED, "file is shorter than its header says"},
    {CTCONV_NOTCT, "neither the input nor the output is a CT file"},
    {CTCONV_BOTHCT, "both the input and the output are CT files"},
    {CTCONV_UNKNOWNINPUT, "not a CT, TIFF, PNG or PNM file"},
    {CTCONV_BADIMAGE, "cannot decode the image"},
    {CTCONV_UNSUPPORTEDIMAGE, "unsupported image"},
    {CTCONV_OUTPUTFORMAT, "unknown output format (use .ct, .tif, .png, .ppm, .pgm, .pnm or .pam)"},
    {CTCONV_EXISTS, "output exists (use --force to replace it)"},
    {CTCONV_WRITE, "cannot write"},
    {CTCONV_TOOLARGE, "image is too large"},
    {CTCONV_DEPTH, "depth not possible for this conversion"},
    {CTCONV_NOMEMORY, "out of memory"},
    {CTCONV_PAGE, "no such page"},
    {CTCONV_SAMEOUTPUT, "another input of this run writes this output"},
    {CTCONV_PARTIAL, "file is shorter than its header says"},
    {CTCONV_OUTPUTDIRECTORY, "the output is a directory"},
};

// Both ends are excluded: 0 is success and 200 (CTCONV_OPENINPUT) is already ctconv's own, so 1 to
// 199 count as the host library's.
bool IsHostCode(int nCode) { return nCode > CTCONV_OK && nCode < CTCONV_OPENINPUT; }

}  // namespace

CTCONVSTATUS MakeStatus(int nCode, std::string detail) {
  CTCONVSTATUS status;
  status.nCode = nCode;
  status.detail = std::move(detail);
  return status;
}

CTCONVSTATUS OutputIsDirectory(const std::string& output) {
  return MakeStatus(CTCONV_OUTPUTDIRECTORY, output + " (name a file in it, or give it with -o)");
}

const char* DescribeError(int nCode) {
  for (const ERRORTEXT& entry : kErrorTexts) {
    if (entry.nCode == nCode) return entry.pszText;
  }
  // Null makes FormatFailure fall back to the number, so a new code needs a table entry to be put
  // into words.
  return nullptr;
}

std::string FormatFailure(const std::string& file, const CTCONVSTATUS& status) {
  std::string line = file + ": ";
  if (IsHostCode(status.nCode)) {
    return line + (status.detail.empty() ? "the host library failed with code " + std::to_string(status.nCode)
                                         : status.detail);
  }
  // For "a.ct" with CTCONV_PAGE and the detail "a CT file has 1 page, 0" the line becomes "a.ct:
  // no such page: a CT file has 1 page, 0".
  const char* pszText = DescribeError(status.nCode);
  line += pszText != nullptr ? pszText : "failed with error code " + std::to_string(status.nCode);
  if (!status.detail.empty()) line += ": " + status.detail;
  return line;
}
