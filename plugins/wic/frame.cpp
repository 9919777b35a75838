/*
 * Presents a shared CTIMAGE to WIC as a bitmap frame, with plain copies at full size and reduced
 * copies through the source transform. Both CopyPixels methods end in CTIMAGE::Copy, which checks
 * the rectangle, stride and buffer and takes the image's lock, so the frame keeps no pixels or
 * lock of its own. The query methods of the transform tell a caller which size, format and
 * rotation its CopyPixels will take.
 */
#include "plugins/wic/frame.h"

#include <new>

#include "plugins/wic/image.h"
#include "plugins/wic/module.h"

namespace {

class CTFRAME final : public IWICBitmapFrameDecode,
                      public IWICBitmapSourceTransform,
                      public ISupportErrorInfo {
 public:
  explicit CTFRAME(CTIMAGE* pImage) : m_pImage(pImage) {
    // The frame's own reference, given back in the destructor; it keeps the host handle and the
    // stream open after the decoder is released.
    pImage->AddRef();
    CtWicAddObject();
  }
  ~CTFRAME() {
    m_pImage->Release();
    CtWicReleaseObject();
  }

  // IID_IWICBitmapSource has no branch of its own because IWICBitmapFrameDecode derives from it.
  // The casts matter: each of the three bases sits at a different address within the object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapSource || riid == IID_IWICBitmapFrameDecode) {
      *ppv = static_cast<IWICBitmapFrameDecode*>(this);
    } else if (riid == IID_IWICBitmapSourceTransform) {
      *ppv = static_cast<IWICBitmapSourceTransform*>(this);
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
    // Read from the local afterwards, since the delete may have freed the member.
    const LONG n = InterlockedDecrement(&m_nReferences);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_IWICBitmapFrameDecode || riid == IID_IWICBitmapSource ||
                   riid == IID_IWICBitmapSourceTransform
               ? S_OK
               : S_FALSE;
  }

  // ---- IWICBitmapSource
  HRESULT STDMETHODCALLTYPE GetSize(UINT* puiWidth, UINT* puiHeight) override {
    if (puiWidth == nullptr || puiHeight == nullptr) return E_INVALIDARG;
    *puiWidth = m_pImage->Width();
    *puiHeight = m_pImage->Height();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* pPixelFormat) override {
    if (pPixelFormat == nullptr) return E_INVALIDARG;
    *pPixelFormat = m_pImage->PixelFormat();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResolution(double* pDpiX, double* pDpiY) override {
    if (pDpiX == nullptr || pDpiY == nullptr) return E_INVALIDARG;
    // An axis without a resolution is given as 96 dpi, each on its own.
    m_pImage->GetResolution(pDpiX, pDpiY);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* prc, UINT cbStride, UINT cbBufferSize,
                                       BYTE* pbBuffer) override {
    // Passing the image's full size makes Copy read just the rectangle's rows instead of running a
    // scaled import. A null rectangle stands for the whole image.
    return m_pImage->Copy(prc, m_pImage->Width(), m_pImage->Height(), cbStride, cbBufferSize, pbBuffer);
  }

  // ---- IWICBitmapFrameDecode
  HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** pp) override {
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

  // ---- IWICBitmapSourceTransform: reductions in the frame's own format, unrotated
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* prc, UINT uiWidth, UINT uiHeight,
                                       WICPixelFormatGUID* pguidDstFormat,
                                       WICBitmapTransformOptions dstTransform, UINT nStride,
                                       UINT cbBufferSize, BYTE* pbBuffer) override {
    // A null format means the frame's own. Nothing is converted here, so another format is refused
    // before the buffer is touched.
    if (pguidDstFormat != nullptr && *pguidDstFormat != m_pImage->PixelFormat()) {
      return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    if (dstTransform != WICBitmapTransformRotate0) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    // The rectangle counts in pixels of the reduced picture: with 4000 by 3000 asked for at 400 by
    // 300, one that reaches x = 500 is refused by Copy. A size of zero or above the image's is
    // refused too, so callers go through GetClosestSize first.
    return m_pImage->Copy(prc, uiWidth, uiHeight, nStride, cbBufferSize, pbBuffer);
  }
  // The arguments carry the wanted size in and the usable size out. Each side is clamped alone and
  // the proportions are not kept: for a 1000 by 800 image, 4000 by 0 becomes 1000 by 1.
  HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* puiWidth, UINT* puiHeight) override {
    if (puiWidth == nullptr || puiHeight == nullptr) return E_INVALIDARG;
    // Any size down to one pixel; never larger than the image.
    *puiWidth = *puiWidth == 0 ? 1 : (*puiWidth > m_pImage->Width() ? m_pImage->Width() : *puiWidth);
    *puiHeight = *puiHeight == 0 ? 1 : (*puiHeight > m_pImage->Height() ? m_pImage->Height() : *puiHeight);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* pguidDstFormat) override {
    if (pguidDstFormat == nullptr) return E_INVALIDARG;
    *pguidDstFormat = m_pImage->PixelFormat();
    return S_OK;
  }
  // Must agree with the rotation test in CopyPixels above.
  HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions dstTransform,
                                                 BOOL* pfIsSupported) override {
    if (pfIsSupported == nullptr) return E_INVALIDARG;
    *pfIsSupported = dstTransform == WICBitmapTransformRotate0;
    return S_OK;
  }

 private:
  LONG m_nReferences = 1;
  // Not null: CTDECODER::GetFrame checks the image before it makes a frame, and the methods here
  // rely on that.
  CTIMAGE* m_pImage;
};

}  // namespace

// The count starts at 1 and that reference passes to the caller, hence no AddRef. When memory runs
// out ppFrame is not written; GetFrame has set it to null beforehand.
HRESULT CreateCtFrame(CTIMAGE* pImage, IWICBitmapFrameDecode** ppFrame) {
  CTFRAME* pFrame = new (std::nothrow) CTFRAME(pImage);
  if (pFrame == nullptr) return E_OUTOFMEMORY;
  *ppFrame = pFrame;
  return S_OK;
}
