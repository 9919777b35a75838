/*
 * Turns a host library failure into an HRESULT and leaves a readable sentence in the thread's COM
 * error object. Both public functions go through SetErrorSentence, whose own failures are ignored,
 * so the returned code never depends on it.
 */
#include "plugins/wic/hresults.h"

#include <oleauto.h>
#include <wincodec.h>

#include <string>

namespace {

HRESULT HresultOfCode(int nCode) {
  switch (nCode) {
    case CTHOST_OK: return S_OK;
    case CTHOST_ERR_NOMEMORY:
    case CTHOST_ERR_NOMEM_HOST: return E_OUTOFMEMORY;
    case CTHOST_ERR_READ:
    case CTHOST_ERR_OPEN:
    case CTHOST_ERR_CALLBACK: return WINCODEC_ERR_STREAMREAD;
    case CTHOST_ERR_BADFORMAT:
    case CTHOST_ERR_SHORTHEADER: return WINCODEC_ERR_BADHEADER;
    case CTHOST_ERR_TRUNCATED:
    case CTHOST_ERR_BADROWS: return WINCODEC_ERR_BADIMAGE;
    case CTHOST_ERR_UNSUPPORTED: return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    case CTHOST_ERR_NOFILTER:
    case CTHOST_ERR_BINDING: return WINCODEC_ERR_COMPONENTINITIALIZEFAILURE;
    case CTHOST_ERR_ABORTED:
    case CTHOST_ERR_STOPPED: return E_ABORT;
    case CTHOST_ERR_ARGUMENT:
    case CTHOST_ERR_REGION: return E_INVALIDARG;
    default: return E_FAIL;
  }
}

std::wstring WideOfUtf8(const char* psz) {
  const int cch = MultiByteToWideChar(CP_UTF8, 0, psz, -1, nullptr, 0);
  // Covers a failed conversion, which returns 0.
  if (cch <= 0) return L"";
  std::wstring wide(static_cast<size_t>(cch), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, psz, -1, wide.data(), cch);
  // With -1 as the length the count includes the terminating zero: "ab" gives 3 and is cut back to
  // 2.
  wide.resize(static_cast<size_t>(cch - 1));
  return wide;
}

// Best effort: a caller that cannot be told the sentence still has the code.
void SetErrorSentence(const char* pszSentence) {
  ICreateErrorInfo* pCreate = nullptr;
  if (pszSentence == nullptr || *pszSentence == '\0' || FAILED(CreateErrorInfo(&pCreate))) return;
  std::wstring description = WideOfUtf8(pszSentence);
  pCreate->SetDescription(description.data());
  pCreate->SetSource(const_cast<LPOLESTR>(L"ctwic"));
  IErrorInfo* pInfo = nullptr;
  if (SUCCEEDED(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo)))) {
    // COM takes its own reference, so ours is released next.
    SetErrorInfo(0, pInfo);
    pInfo->Release();
  }
  pCreate->Release();
}

}  // namespace

HRESULT FailFromHost(const CTHOST* pHost, int nCode) {
  const HRESULT hr = HresultOfCode(nCode);
  // The message belongs to the handle, so this must run before the handle is destroyed, as
  // CTIMAGE::Open does.
  const char* pszSentence = CtHostErrorMessage(pHost);
  SetErrorSentence(pszSentence != nullptr && *pszSentence != '\0' ? pszSentence : CtHostDescribeError(nCode));
  // CTHOST_OK maps to S_OK; a caller on its failure path must still get a failure.
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT FailWithSentence(HRESULT hr, const char* pszSentence) {
  SetErrorSentence(pszSentence);
  return hr;
}
