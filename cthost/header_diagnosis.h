// The header field a failed open is about, in words.
#pragma once

#include <cstdint>
#include <string>

#include "ct/ctformat.h"

// The sentence for the rule a header broke (JudgeCtHeader's fault: "the scan
// direction 9 is not one of 0 to 7"), quoting the field from pHeader where its
// text is the reason; empty for CTRULE_NONE.
std::string DescribeCtHeaderFault(const uint8_t* pHeader, const CTHEADERFAULT& fault);
