// The header's rules, one a line in the order they are judged; the filter's
// open and the host library's sentences both read the verdict from here.
#include "ct/ctformat.h"

namespace {

// Fills the whole fault record and hands back nError, so a broken rule can be recorded and
// returned in one statement. nOther stays 0 for rules that have no second value.
int Refuse(CTHEADERFAULT* pFault, int nRule, int nError, int nOffset, int cbField,
           int64_t nValue, int64_t nOther = 0) {
  *pFault = CTHEADERFAULT{nRule, nError, nOffset, cbField, nValue, nOther};
  return nError;
}

}  // namespace

// Stops at the first broken rule, so the order of the tests decides which fault is reported. The
// fault is cleared first, which leaves CTRULE_NONE when every rule passes.
int JudgeCtHeader(const uint8_t* pHeader, CTINFO* pInfo, CTHEADERFAULT* pFault) {
  *pFault = CTHEADERFAULT{};
  const uint8_t byUnits = pHeader[CT_OFFSET_UNITS];
  const uint8_t nSeparations = pHeader[CT_OFFSET_SEPARATIONS];
  const uint8_t byMask = pHeader[CT_OFFSET_MASK];
  const uint8_t byScan = pHeader[CT_OFFSET_SCAN];
  const int nMaskBits = __builtin_popcount(byMask);

  if (pHeader[CT_OFFSET_MARK] != 'C' || pHeader[CT_OFFSET_MARK + 1] != 'T') {
    return Refuse(pFault, CTRULE_MARK, FLTERR_BADFORMAT, CT_OFFSET_MARK, 2,
                  pHeader[CT_OFFSET_MARK] << 8 | pHeader[CT_OFFSET_MARK + 1]);
  }
  if (byUnits > CTUNITS_INCH) {
    return Refuse(pFault, CTRULE_UNITS, FLTERR_BADFORMAT, CT_OFFSET_UNITS, 1, byUnits);
  }
  // The four separation bits are the lowest ones, so any higher bit makes the value exceed 15.
  if (byMask > (CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K)) {
    return Refuse(pFault, CTRULE_MASK, FLTERR_BADFORMAT, CT_OFFSET_MASK, 1, byMask);
  }
  if (byScan > 7) return Refuse(pFault, CTRULE_SCAN, FLTERR_BADFORMAT, CT_OFFSET_SCAN, 1, byScan);
  if (nSeparations > 4) {
    return Refuse(pFault, CTRULE_SEPARATIONS, FLTERR_UNSUPPORTED, CT_OFFSET_SEPARATIONS, 1,
                  nSeparations);
  }
  // Mask 9 has two bits, so a count of 3 is refused with nValue 3 and nOther 2.
  if (nMaskBits != nSeparations) {
    return Refuse(pFault, CTRULE_MASK_BITS, FLTERR_UNSUPPORTED, CT_OFFSET_SEPARATIONS, 1,
                  nSeparations, nMaskBits);
  }

  // A field without digits reads as 0 and passes here; MeasureCtImage then refuses it.
  if (!ParseCtInteger(pHeader + CT_OFFSET_PIXELS, &pInfo->nPixelsPerLine)) {
    return Refuse(pFault, CTRULE_PIXELS_FIELD, FLTERR_UNSUPPORTED, CT_OFFSET_PIXELS,
                  CT_INTEGER_SIZE, 0);
  }
  if (!ParseCtInteger(pHeader + CT_OFFSET_LINES, &pInfo->nLines)) {
    return Refuse(pFault, CTRULE_LINES_FIELD, FLTERR_UNSUPPORTED, CT_OFFSET_LINES,
                  CT_INTEGER_SIZE, 0);
  }

  // Grey only for black alone; every other file opens as ink at 32 bits. A
  // file stored by columns has its lines across the image.
  const bool bGrey = nSeparations == 1 && (byMask & CTSEP_K) != 0;
  // With the transposed bit set, 640 lines of 480 pixels make an image 640 wide and 480 high.
  const bool bByColumns = (byScan & CTSCAN_TRANSPOSED) != 0;
  const int32_t nWidth = bByColumns ? pInfo->nLines : pInfo->nPixelsPerLine;
  const int32_t nHeight = bByColumns ? pInfo->nPixelsPerLine : pInfo->nLines;
  switch (MeasureCtImage(pInfo, nSeparations, nWidth, nHeight, bGrey ? 8 : 32)) {
    case CTRULE_NONE: break;
    case CTRULE_LINES:
      return Refuse(pFault, CTRULE_LINES, FLTERR_UNSUPPORTED, CT_OFFSET_LINES, CT_INTEGER_SIZE,
                    pInfo->nLines);
    case CTRULE_PIXELS:
      return Refuse(pFault, CTRULE_PIXELS, FLTERR_UNSUPPORTED, CT_OFFSET_PIXELS,
                    CT_INTEGER_SIZE, pInfo->nPixelsPerLine);
    default:
      // The fault carries both counts because their product can be too large when neither is:
      // 50000 lines of 50000 one-separation pixels need 2500000000 bytes.
      return Refuse(pFault, CTRULE_ADDRESS, FLTERR_UNSUPPORTED, CT_OFFSET_LINES,
                    CT_INTEGER_SIZE, pInfo->nLines, pInfo->nPixelsPerLine);
  }
  // Stored only after the sizes passed, so a refused header leaves these three fields as the
  // caller had them.
  pInfo->nSeparations = nSeparations;
  pInfo->bySeparationMask = byMask;
  pInfo->byScanDirection = byScan;
  return 0;
}
