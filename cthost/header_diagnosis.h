// The header field a failed open is about, in words.
#pragma once

#include <cstdint>
#include <string>

// The first of the header's rules that the 2048 bytes break, in the order the
// filter judges them ("the scan direction 9 is not one of 0 to 7"); empty
// when every field passes.
std::string DiagnoseCtHeader(const uint8_t* pHeader);

// Bytes the header and the stored lines take; -1 when the fields give no size
// or one beyond 63 bits.
int64_t ExpectedCtFileSize(const uint8_t* pHeader);
