// ctconv's reasons for a failed file: the filter's own codes (FLTERR_*) and
// the conditions ctconv finds itself, turned into words in one table.
#pragma once

#include <string>

#include "block/fltclipdata.h"

enum CTCONVERR : int {
  CTCONV_OK = 0,
  // 2 to 14 are the filter's FLTERR_ codes.
  CTCONV_NOFILTER = 100,   // the filter library cannot be loaded
  CTCONV_BINDING,          // the filter cannot bind its resource module
  CTCONV_OPENINPUT,        // the input cannot be opened or read
  CTCONV_SHORTHEADER,      // the input is shorter than a CT header
  CTCONV_TRUNCATED,        // the image data is shorter than the header says
  CTCONV_NOTCT,            // neither file is a CT file
  CTCONV_BOTHCT,           // both files are CT files
  CTCONV_UNKNOWNINPUT,     // the input is no TIFF, PNG or PNM file
  CTCONV_BADIMAGE,         // the input image cannot be decoded
  CTCONV_UNSUPPORTEDIMAGE, // a TIFF, PNG or PNM the conversion cannot take
  CTCONV_OUTPUTFORMAT,     // the output name has no known extension
  CTCONV_EXISTS,           // the output exists and --force was not given
  CTCONV_WRITE,            // the output cannot be written
  CTCONV_TOOLARGE,         // the image is too large
  CTCONV_REGION,           // the region lies outside the image
  CTCONV_DEPTH,            // the depth cannot be used for this conversion
  CTCONV_BADROWS,          // the filter delivered rows that do not fit the request
  CTCONV_NOTGREYPALETTE,   // an 8-bit export palette that is not grey
  CTCONV_RESOLUTION,       // a resolution that a CT file cannot hold
  CTCONV_PAGE,             // the page asked for is not in the file
  CTCONV_SAMEOUTPUT,       // another input of this run writes the same output
};

// One file's outcome: a code and, for some codes, a detail in words.
struct CTCONVSTATUS {
  int nCode = CTCONV_OK;
  std::string detail;

  bool Ok() const { return nCode == CTCONV_OK; }
};

CTCONVSTATUS MakeStatus(int nCode, std::string detail = {});

// The reason in words, without the file name; null for an unknown code.
const char* DescribeError(int nCode);

// "FILE: reason[: detail]".
std::string FormatFailure(const std::string& file, const CTCONVSTATUS& status);
