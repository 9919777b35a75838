// Scitex CT files: a 2048-byte header, then the stored lines.
//
//  offset  size  field
//  ------  ----  -----------------------------------------------------------
//       0    80  image name, 8-bit text, zero bytes after it
//      80     2  file-type mark "CT"
//      82   942  zero
//    1024     1  units of the physical sizes: 0 millimetres, 1 inches
//    1025     1  number of separations, 0 to 4, = bits set in the mask
//    1026     1  zero
//    1027     1  separation mask: 1 cyan, 2 magenta, 4 yellow, 8 black
//    1028    14  image height in units, CT real  "+.25400000E+03"
//    1042    14  image width in units, CT real
//    1056    12  number of stored lines, CT integer  "+00000000640"
//    1068    12  pixels per stored line, CT integer
//    1080     1  scan direction: 1 lines reversed, 2 pixels reversed,
//                4 transposed (stored lines are image columns)
//    1081   967  zero
//    2048     -  nLines stored lines, nothing between them
//
//  stored line (cbLine = nSeparations * padded bytes)
//  ------------------------------------------------------------------------
//  padded = nPixelsPerLine rounded up to even; one separation after another,
//  padded bytes each, present separations in ascending mask-bit order. When
//  nPixelsPerLine is odd the last byte of each separation is a pad byte.
//  A sample is 255 minus the ink: 255 no ink, 0 full ink; a grey file (black
//  alone) holds the grey level itself.
#pragma once

#include <cstdint>

#include "block/fltclipdata.h"

constexpr int CT_HEADER_SIZE = 2048;
constexpr int CT_NAME_SIZE = 80;
constexpr int CT_OFFSET_MARK = 80;
constexpr int CT_OFFSET_UNITS = 1024;
constexpr int CT_OFFSET_SEPARATIONS = 1025;
constexpr int CT_OFFSET_MASK = 1027;
constexpr int CT_OFFSET_HEIGHT = 1028;
constexpr int CT_OFFSET_WIDTH = 1042;
constexpr int CT_OFFSET_LINES = 1056;
constexpr int CT_OFFSET_PIXELS = 1068;
constexpr int CT_OFFSET_SCAN = 1080;
constexpr int CT_REAL_SIZE = 14;
constexpr int CT_INTEGER_SIZE = 12;

constexpr uint8_t CTUNITS_MM = 0;
constexpr uint8_t CTUNITS_INCH = 1;

constexpr uint8_t CTSEP_C = 1;
constexpr uint8_t CTSEP_M = 2;
constexpr uint8_t CTSEP_Y = 4;
constexpr uint8_t CTSEP_K = 8;

constexpr uint8_t CTSCAN_LINES_REVERSED = 1;
constexpr uint8_t CTSCAN_PIXELS_REVERSED = 2;
constexpr uint8_t CTSCAN_TRANSPOSED = 4;

// 72 pixels per inch, in pixels per 1000 metres.
constexpr int32_t CT_DEFAULT_RESOLUTION = 2834645;

// The filter's digest of a header, hung on the block's pFilterData.
struct CTINFO {
  uint8_t nSeparations;
  uint8_t bySeparationMask;
  int32_t nPixelsPerLine;
  int32_t nLines;
  int32_t cbImage;  // bytes of the host image at the open's depth
  uint8_t byScanDirection;
  // Set once the header passed every check; derived sizes, each known to fit
  // in a signed 32-bit value together with every offset into the image data.
  int32_t nPadded;  // bytes of one separation: nPixelsPerLine rounded up to even
  int32_t cbLine;   // bytes of one stored line
  // Non-zero once the header failed its checks: the code it failed with. A
  // failed record is never decoded from.
  int32_t nFailedError;
};

// The header's rules in the order they are judged: a header is refused for
// the first it breaks. The coded bytes come first, then the two count fields'
// reading, then the sizes they give.
constexpr int CTRULE_NONE = 0;
constexpr int CTRULE_MARK = 1;          // bytes 80 and 81 are not "CT"
constexpr int CTRULE_UNITS = 2;         // neither millimetres nor inches
constexpr int CTRULE_MASK = 3;          // bits beyond the four separations
constexpr int CTRULE_SCAN = 4;          // beyond the three direction bits
constexpr int CTRULE_SEPARATIONS = 5;   // more than four separations
constexpr int CTRULE_MASK_BITS = 6;     // a count other than the mask's bits
constexpr int CTRULE_PIXELS_FIELD = 7;  // pixels per line beyond 32 bits
constexpr int CTRULE_LINES_FIELD = 8;   // line count beyond 32 bits
constexpr int CTRULE_LINES = 9;         // no stored lines
constexpr int CTRULE_PIXELS = 10;       // no pixels per line
constexpr int CTRULE_ADDRESS = 11;      // data or image beyond 32-bit offsets
constexpr int CTRULE_LAST_CODED_BYTE = CTRULE_MASK_BITS;
constexpr int CTRULE_LAST_COUNT_FIELD = CTRULE_LINES_FIELD;

// Which rule a header broke, and with what: enough for a host to say it in
// words without judging the bytes again.
struct CTHEADERFAULT {
  int32_t nRule;    // CTRULE_*; CTRULE_NONE when every rule passed
  int32_t nError;   // the filter's code for it, 0 when every rule passed
  int32_t nOffset;  // the field the rule is about: its offset and bytes
  int32_t cbField;
  int64_t nValue;   // the field's value (a count field that does not read: 0)
  int64_t nOther;   // CTRULE_MASK_BITS: the mask's bits; CTRULE_ADDRESS: the
                    // pixels per line beside nValue's lines
};

// Judges the 2048 bytes of a header by every rule the filter's open holds
// them to. Fills *pInfo as far as the header passed: nPixelsPerLine and
// nLines as they read, and the whole record when every rule passed.
// Returns the filter's code, 0 when every rule passed.
int JudgeCtHeader(const uint8_t* pHeader, CTINFO* pInfo, CTHEADERFAULT* pFault);

// Bytes a file whose header passed takes: the header and every stored line.
inline int64_t CtFileBytes(const CTINFO& info) {
  return CT_HEADER_SIZE + int64_t{info.nLines} * info.cbLine;
}

// Reads and checks the header through pfnRead, attaches a CTINFO and describes
// the image in the block. 1, or 0 with nError set.
int ReadCtHeader(FLTCLIPDATA* pData);

// Builds the header of an export and writes it through pfnWrite. 1, or 0
// with nError set.
int WriteCtHeader(FLTCLIPDATA* pData);

// The 14 characters of a CT real field: "+.25400000E+03" for 254.
void FormatCtReal(double dValue, char* pField);

// The value of a 12-byte CT integer field. Returns 0 when the text is out of
// the signed 32-bit range; *pnValue is then untouched.
int ParseCtInteger(const uint8_t* pField, int32_t* pnValue);

// The value of a 14-byte CT real field when it is a finite positive number:
// 1, or 0 for a malformed, zero, negative or non-finite field (*pdValue is
// then untouched).
int ParseCtReal(const uint8_t* pField, double* pdValue);

// Pixels per 1000 metres of nPixels spanning the CT real size field, whose
// units are byte 1024's; CT_DEFAULT_RESOLUTION when the size is unusable or
// the result falls outside 1 to 2^31 - 1.
int32_t ResolutionFromCtSize(int32_t nPixels, const uint8_t* pSizeField, uint8_t byUnits);

// Checks that the image data and every buffer import sizes from it fit in
// signed 32 bits, for the record's nLines and nPixelsPerLine and the host
// image nWidth x nHeight at nBitsPerPixel; then fills nPadded, cbLine and
// cbImage. CTRULE_NONE, or the rule the sizes break (CTRULE_LINES,
// CTRULE_PIXELS, CTRULE_ADDRESS: the filter cannot handle the image).
int MeasureCtImage(CTINFO* pInfo, int nSeparations, int32_t nWidth, int32_t nHeight,
                   int nBitsPerPixel);
