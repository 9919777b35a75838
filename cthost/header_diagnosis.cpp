/*
 * Turns the fault found in a CT header into one sentence for the user. The fault supplies the
 * broken rule, the place and length of its field and up to two numbers; the rule picks the
 * sentence. Fields whose text matters are quoted from the raw header with unprintable bytes
 * escaped, the others appear as numbers only. Nothing is kept between calls.
 */
#include "cthost/header_diagnosis.h"

namespace {

// Printable ASCII passes through and other bytes become a two-digit hex escape, so a field "12"
// followed by a zero byte reads 12\x00.
std::string FieldText(const uint8_t* pField, int cbField) {
  std::string text;
  for (int i = 0; i < cbField; ++i) {
    const uint8_t by = pField[i];
    if (by >= 0x20 && by < 0x7F) {
      text.push_back(static_cast<char>(by));
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += "\\x";
      text.push_back(kHex[by >> 4]);
      text.push_back(kHex[by & 15]);
    }
  }
  return text;
}

std::string Number(int64_t nValue) { return std::to_string(nValue); }

}  // namespace

std::string DescribeCtHeaderFault(const uint8_t* pHeader, const CTHEADERFAULT& fault) {
  // Quoted before the rule is looked at, so pHeader must be readable over the fault's offset and
  // length whatever the rule.
  const std::string field = FieldText(pHeader + fault.nOffset, fault.cbField);
  switch (fault.nRule) {
    case CTRULE_NONE: return {};
    case CTRULE_MARK:
      return "the file-type mark at byte " + Number(fault.nOffset) + " is \"" + field + "\", not \"CT\": not a CT file";
    case CTRULE_UNITS:
      return "the units byte " + Number(fault.nValue) + " is neither 0 (millimetres) nor 1 (inches)";
    case CTRULE_MASK:
      return "the separation mask " + Number(fault.nValue) +
             " has bits beyond the four separations (1 to 15)";
    case CTRULE_SCAN: return "the scan direction " + Number(fault.nValue) + " is not one of 0 to 7";
    case CTRULE_SEPARATIONS: return "the separation count " + Number(fault.nValue) + " is more than 4";
    case CTRULE_MASK_BITS:
      // With a count of 3 and a mask of one bit this ends "does not match the mask's 1 bit".
      return "the separation count " + Number(fault.nValue) + " does not match the mask's " +
             Number(fault.nOther) + (fault.nOther == 1 ? " bit" : " bits");
    case CTRULE_PIXELS_FIELD: return "the pixels per line \"" + field + "\" do not fit in 32 bits";
    case CTRULE_LINES_FIELD: return "the line count \"" + field + "\" does not fit in 32 bits";
    // The text as well as the value: a field of stray characters reads as a number all the same.
    case CTRULE_LINES:
      return "the line count \"" + field + "\" reads as " + Number(fault.nValue) + ", which is not positive";
    case CTRULE_PIXELS:
      return "the pixels per line \"" + field + "\" read as " + Number(fault.nValue) + ", which is not positive";
    case CTRULE_ADDRESS:
      return Number(fault.nValue) + " lines of " + Number(fault.nOther) +
             " pixels are more than the filter can address (its data and image must stay below 2 GiB)";
    // A rule without a sentence gives the same empty text as no fault.
    default: return {};
  }
}
