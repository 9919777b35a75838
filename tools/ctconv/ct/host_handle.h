// A host library handle owned for one conversion or one file's description,
// and its failures as ctconv reports them.
#pragma once

#include <memory>

#include "cthost/cthost.h"
#include "tools/ctconv/command/errors.h"

struct HOSTDELETER {
  void operator()(CTHOST* pHost) const { CtHostDestroy(pHost); }
};
using HOSTHANDLE = std::unique_ptr<CTHOST, HOSTDELETER>;

// A handle on the filter beside the host library; CTCONV_NOMEMORY when there
// is no memory for one.
inline CTCONVSTATUS CreateHost(HOSTHANDLE* pHost) {
  pHost->reset(CtHostCreate(nullptr));
  return *pHost ? CTCONVSTATUS{} : MakeStatus(CTCONV_NOMEMORY);
}

// The last failure on the handle: the library's code, with its sentence as
// the detail.
inline CTCONVSTATUS HostFailure(const CTHOST* pHost) {
  return MakeStatus(CtHostErrorCode(pHost), CtHostErrorMessage(pHost));
}
