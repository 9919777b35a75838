#include "tools/ctconv/ct_open.h"

#include <cerrno>
#include <cstring>

#include "ct/ctformat.h"
#include "tools/ctconv/ct_header_view.h"
#include "tools/ctconv/formats.h"

CTCONVSTATUS FILTERSESSION::Run(int nCommand) {
  // The filter never clears nError and fails an import that starts with a
  // code in it, so the block carries 0 into every call.
  FLTCLIPDATA* pBlock = &m_pJob->block;
  pBlock->nError = 0;
  if (m_pfnFilterEntry(nCommand, pBlock) != 0) return {};
  // Only a failed binding fails without a code.
  if (pBlock->nError == 0) return MakeStatus(CTCONV_BINDING);
  if (!m_pJob->sourceStatus.Ok()) return m_pJob->sourceStatus;
  if (m_pJob->bBadRow) return MakeStatus(CTCONV_BADROWS);
  if (m_pJob->nWriteErrno != 0) return MakeStatus(CTCONV_WRITE, std::strerror(m_pJob->nWriteErrno));
  if (m_pJob->bShortRead && nCommand == FLTCMD_IMPORT) return MakeStatus(CTCONV_TRUNCATED);
  return MakeStatus(pBlock->nError);
}

CTCONVSTATUS OpenCtInput(FILTERSESSION* pSession, HOSTJOB* pJob) {
  const MAPPEDFILE& input = *pJob->pInput;
  if (input.Size() < CT_HEADER_SIZE) {
    return MakeStatus(HasCtMark(input.Data(), input.Size()) ? CTCONV_SHORTHEADER : FLTERR_BADFORMAT);
  }
  pJob->nPosition = 0;
  CTCONVSTATUS status = pSession->Run(FLTCMD_OPEN);
  if (!status.Ok()) return status;
  CTHEADERVIEW view;
  ReadHeaderView(input.Data(), input.Size(), &view);
  const int64_t cbExpected = ExpectedCtFileSize(view);
  if (cbExpected < 0 || static_cast<uint64_t>(cbExpected) > input.Size()) {
    return MakeStatus(CTCONV_TRUNCATED);
  }
  return {};
}
