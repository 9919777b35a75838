// The bytes of a CT file that one import reads, for a load that is handed
// the file in pieces: found as soon as the header is there, by running the
// import once over the header with zeros after it (which stored lines and
// samples the filter reads follows from the header alone), then kept as the
// pieces go past. A scaled load so holds the stored lines it reads, not the
// whole file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cthost/cthost.h"

struct KEPTBYTES;

// What the import at nWidth x nHeight of the file whose first cbHeader
// bytes are pHeader, cbFile bytes in all, reads. Null when that is most of
// the file, or the plan could not be made: keep every byte then. pHost has
// no file open, before and after.
KEPTBYTES* PlanKeptBytes(CTHOST* pHost, const uint8_t* pHeader, size_t cbHeader, int64_t cbFile,
                         int32_t nWidth, int32_t nHeight);

// The file's bytes from nOffset on (pieces in order, none skipped): those
// the plan reads are kept.
void KeepBytes(KEPTBYTES* pKept, int64_t nOffset, const uint8_t* pBytes, size_t cbBytes);

// A stream over the kept bytes of a file of which cbSeen bytes came; valid
// while pKept lives. A read of anything not kept fails.
CTHOST_STREAM KeptBytesStream(KEPTBYTES* pKept, int64_t cbSeen);

void FreeKeptBytes(KEPTBYTES* pKept);
