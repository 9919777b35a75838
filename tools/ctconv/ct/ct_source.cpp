/*
 * Opens the input on the handle in one of two ways: by path, or, when the path is "-", through
 * three callbacks that get the INPUTFILE as their user pointer, so it must outlive the reading.
 */
#include "tools/ctconv/ct/ct_source.h"

#include <cstdio>

#ifdef _WIN32
#define fseeko _fseeki64
#endif

namespace {

int64_t ReadInput(void* pUser, void* pBuffer, int64_t cbWanted) {
  FILE* pStream = static_cast<INPUTFILE*>(pUser)->Stream();
  const size_t cbRead = std::fread(pBuffer, 1, static_cast<size_t>(cbWanted), pStream);
  // A short read passes as its count; only nothing read plus a stream error gives -1.
  return cbRead == 0 && std::ferror(pStream) != 0 ? -1 : static_cast<int64_t>(cbRead);
}

int SeekInput(void* pUser, int64_t nOffset) {
  return fseeko(static_cast<INPUTFILE*>(pUser)->Stream(), nOffset, SEEK_SET) == 0 ? 1 : 0;
}

int64_t SizeOfInput(void* pUser) { return static_cast<int64_t>(static_cast<INPUTFILE*>(pUser)->Size()); }

}  // namespace

int OpenCtSource(CTHOST* pHost, INPUTFILE* pInput) {
  if (pInput->Path() != "-") return CtHostOpenPath(pHost, pInput->Path().c_str());
  // Held in a file that can seek.
  CTHOST_STREAM stream{};
  stream.pUser = pInput;
  stream.pfnRead = ReadInput;
  stream.pfnSeek = SeekInput;
  stream.pfnSize = SizeOfInput;
  return CtHostOpenStream(pHost, &stream);
}
