// The header field a failed open is about, in words.
#pragma once

#include <cstdint>
#include <string>

#include "ct/ctformat.h"

// The rule the 2048 bytes break, as a sentence ("the scan direction 9 is not
// one of 0 to 7"); empty when every rule passes.
std::string DiagnoseCtHeader(const uint8_t* pHeader);

// The fault's sentence, quoting the field from pHeader where its text is the
// reason; empty for CTRULE_NONE.
std::string DescribeCtHeaderFault(const uint8_t* pHeader, const CTHEADERFAULT& fault);
