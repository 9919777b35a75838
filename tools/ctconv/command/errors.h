// ctconv's reasons for a failed file. What fails on the CT side is the host
// library's to say: its code (CTHOST_ERR_*, below 200) and its sentence come
// through as they are. The conditions ctconv finds itself in the image files
// and on the command line have codes of their own, put into words in one table.
#pragma once

#include <string>

enum CTCONVERR : int {
  CTCONV_OK = 0,
  // 1 to 199: the host library's codes.
  CTCONV_OPENINPUT = 200,  // the input cannot be opened or read
  CTCONV_TRUNCATED,        // an image file's data is shorter than its header says
  CTCONV_NOTCT,            // neither file is a CT file
  CTCONV_BOTHCT,           // both files are CT files
  CTCONV_UNKNOWNINPUT,     // the input is no CT, TIFF, PNG or PNM file
  CTCONV_BADIMAGE,         // the input image cannot be decoded
  CTCONV_UNSUPPORTEDIMAGE, // a TIFF, PNG or PNM the conversion cannot take
  CTCONV_OUTPUTFORMAT,     // the output name has no known extension
  CTCONV_EXISTS,           // the output exists and --force was not given
  CTCONV_WRITE,            // the output cannot be written
  CTCONV_TOOLARGE,         // the image is too large
  CTCONV_DEPTH,            // the depth cannot be used for this conversion
  CTCONV_NOMEMORY,         // ctconv ran out of memory
  CTCONV_PAGE,             // the page asked for is not in the file
  CTCONV_SAMEOUTPUT,       // another input of this run writes the same output
  CTCONV_PARTIAL,          // a CT file cut short, written with --partial as far as it goes
  CTCONV_OUTPUTDIRECTORY,  // the output named is a directory
};

// One file's outcome: a code and, for some codes, a detail in words (for the
// host library's codes, its whole sentence).
struct CTCONVSTATUS {
  int nCode = CTCONV_OK;
  std::string detail;

  bool Ok() const { return nCode == CTCONV_OK; }
};

CTCONVSTATUS MakeStatus(int nCode, std::string detail = {});
// An output named that is a directory: "the output is a directory: DIR (...)".
CTCONVSTATUS OutputIsDirectory(const std::string& output);

// The reason in words, without the file name; null for an unknown code or
// one of the host library's (whose words come in the detail).
const char* DescribeError(int nCode);

// "FILE: reason[: detail]", or "FILE: sentence" for the host library's codes.
std::string FormatFailure(const std::string& file, const CTCONVSTATUS& status);
