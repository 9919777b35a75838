// CT header fuzzer: the one judgement of a header against the filter's open,
// bytes in. The open accepts exactly the headers the judgement passes and
// refuses the others with the judgement's code; the host library has a
// sentence for every refusal; a passed header's file length is the header and
// its stored lines, counted here apart in 128 bits.
#include <cstdint>
#include <cstring>
#include <string>

#include "ct/ctformat.h"
#include "cthost/header_diagnosis.h"
#include "filter/filter_entry.h"
#include "fuzz/fuzz_binding.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_memory.h"

namespace {

struct HEADERHOST {
  FLTCLIPDATA block;
  const uint8_t* pHeader;
};

int HostRead(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer) {
  const HEADERHOST* pHost = static_cast<const HEADERHOST*>(pData->pUserData);
  FUZZ_CHECK(cbBuffer == CT_HEADER_SIZE, "the open reads %d bytes", cbBuffer);
  std::memcpy(pBuffer, pHost->pHeader, CT_HEADER_SIZE);
  return CT_HEADER_SIZE;
}

int HostSeek(FLTCLIPDATA*, int32_t, int) {
  FUZZ_CHECK(false, "the open seeks");
  return 0;
}

// The filter's open of the 2048 bytes: 0, or the code it failed with.
int FilterOpen(const uint8_t* pHeader) {
  HEADERHOST host;
  std::memset(&host.block, 0, sizeof host.block);
  host.pHeader = pHeader;
  host.block.pUserData = &host;
  host.block.pfnRead = HostRead;
  host.block.pfnSeek = HostSeek;
  const int nResult = FilterEntry(FLTCMD_OPEN, &host.block);
  const int nError = nResult == 1 ? 0 : host.block.nError;
  FUZZ_CHECK(FilterEntry(FLTCMD_CLOSE, &host.block) == 1, "close failed");
  FUZZ_CHECK(FuzzBlocksHeld() == 0, "%d blocks held after close", FuzzBlocksHeld());
  return nError;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareFuzzBinding();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData) {
  if (cbData < CT_HEADER_SIZE) return 0;  // the host reports a short header before any judgement
  CTINFO info{};
  CTHEADERFAULT fault;
  const int nJudged = JudgeCtHeader(pData, &info, &fault);
  FUZZ_CHECK(nJudged == fault.nError && (nJudged == 0) == (fault.nRule == CTRULE_NONE),
             "judged %d, the fault's rule %d and code %d", nJudged, fault.nRule, fault.nError);
  FUZZ_CHECK(nJudged == 0 || nJudged == FLTERR_BADFORMAT || nJudged == FLTERR_UNSUPPORTED,
             "judged %d", nJudged);
  const int nOpened = FilterOpen(pData);
  FUZZ_CHECK(nOpened == nJudged, "the open gives %d, the judgement %d (rule %d)", nOpened, nJudged,
             fault.nRule);

  const std::string sentence = DescribeCtHeaderFault(pData, fault);
  FUZZ_CHECK(sentence.empty() == (nJudged == 0), "rule %d said \"%s\"", fault.nRule, sentence.c_str());
  if (nJudged == 0) {
    const __int128 cbFile = CT_HEADER_SIZE + static_cast<__int128>(info.nPixelsPerLine + (info.nPixelsPerLine & 1)) *
                                                 info.nSeparations * info.nLines;
    FUZZ_CHECK(CtFileBytes(info) == cbFile, "a file of %lld bytes, not %lld",
               static_cast<long long>(CtFileBytes(info)), static_cast<long long>(cbFile));
  }
  return 0;
}
