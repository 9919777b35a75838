/*
 * Hands WIC a decoder object for a CT image held in a stream. CreateCtDecoder makes the object,
 * Initialize opens the stream as a CTIMAGE, and GetFrame wraps that same image in a frame; the
 * frame count and the frame are refused until Initialize has succeeded. QueryCapability works
 * apart from this and leaves the decoder's state alone. The image is counted by reference, so a
 * frame can outlive its decoder.
 */
#include "plugins/wic/decoder.h"

#include <wincodec.h>

#include <new>

#include "plugins/wic/frame.h"
#include "plugins/wic/ids.h"
#include "plugins/wic/image.h"
#include "plugins/wic/module.h"

namespace {

class CTDECODER final : public IWICBitmapDecoder, public ISupportErrorInfo {
 public:
  // Paired with CtWicReleaseObject in the destructor, one call each per object, also when
  // CreateCtDecoder drops the object after a failed QueryInterface.
  CTDECODER() { CtWicAddObject(); }
  ~CTDECODER() {
    if (m_pImage != nullptr) m_pImage->Release();
    CtWicReleaseObject();
  }

  // Both bases carry an IUnknown of their own, so IID_IUnknown is answered through the
  // IWICBitmapDecoder one each time: COM compares that pointer to tell objects apart.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapDecoder) {
      *ppv = static_cast<IWICBitmapDecoder*>(this);
    } else if (riid == IID_ISupportErrorInfo) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&m_nReferences));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because the member is gone once the object deletes itself.
    const LONG n = InterlockedDecrement(&m_nReferences);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_IWICBitmapDecoder ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE QueryCapability(IStream* pStream, DWORD* pdwCapability) override {
    return QueryCtCapability(pStream, pdwCapability);
  }

  // The stream is opened into a local image and m_pImage is set only when that works, so a failed
  // first call leaves the decoder empty and Initialize can be tried again.
  HRESULT STDMETHODCALLTYPE Initialize(IStream* pStream, WICDecodeOptions) override {
    if (pStream == nullptr) return E_INVALIDARG;
    CTIMAGE* pImage = nullptr;
    const HRESULT hr = CTIMAGE::Open(pStream, &pImage);
    if (FAILED(hr)) return hr;
    // Once: a second stream on the same decoder is refused.
    if (InterlockedCompareExchangePointer(reinterpret_cast<void**>(&m_pImage), pImage, nullptr) != nullptr) {
      // The image already held stays in use; the new one goes, and its reference on the stream
      // with it.
      pImage->Release();
      return WINCODEC_ERR_WRONGSTATE;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* pguidContainerFormat) override {
    if (pguidContainerFormat == nullptr) return E_INVALIDARG;
    *pguidContainerFormat = GUID_CtContainerFormat;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** ppDecoderInfo) override {
    if (ppDecoderInfo == nullptr) return E_INVALIDARG;
    *ppDecoderInfo = nullptr;
    IWICImagingFactory* pFactory = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr)) return hr;
    IWICComponentInfo* pInfo = nullptr;
    hr = pFactory->CreateComponentInfo(CLSID_CtWicDecoder, &pInfo);
    pFactory->Release();
    if (FAILED(hr)) return hr;
    // The caller's reference comes from this query, so the factory and the component info can both
    // be released here.
    hr = pInfo->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(ppDecoderInfo));
    pInfo->Release();
    return hr;
  }

  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** pp) override {
    if (pp != nullptr) *pp = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** pp) override {
    if (pp != nullptr) *pp = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* pcActualCount) override {
    if (pcActualCount == nullptr) return E_INVALIDARG;
    *pcActualCount = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** pp) override {
    if (pp != nullptr) *pp = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
  }

  HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* pCount) override {
    if (pCount == nullptr) return E_INVALIDARG;
    if (m_pImage == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
    *pCount = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFrame(UINT nIndex, IWICBitmapFrameDecode** ppFrame) override {
    if (ppFrame == nullptr) return E_INVALIDARG;
    *ppFrame = nullptr;
    if (m_pImage == nullptr) return WINCODEC_ERR_NOTINITIALIZED;
    if (nIndex != 0) return WINCODEC_ERR_FRAMEMISSING;
    return CreateCtFrame(m_pImage, ppFrame);
  }

 private:
  LONG m_nReferences = 1;
  CTIMAGE* m_pImage = nullptr;
};

}  // namespace

HRESULT CreateCtDecoder(REFIID riid, void** ppv) {
  CTDECODER* pDecoder = new (std::nothrow) CTDECODER;
  if (pDecoder == nullptr) return E_OUTOFMEMORY;
  // The count goes from 1 to 2 here and back to 1 at Release, which leaves the caller's reference.
  // For an interface the class lacks it stays at 1, and Release deletes the object.
  const HRESULT hr = pDecoder->QueryInterface(riid, ppv);
  pDecoder->Release();
  return hr;
}
