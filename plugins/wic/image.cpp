#include "plugins/wic/image.h"

#include <cstring>
#include <new>
#include <vector>

#include "plugins/wic/hresults.h"

namespace {

constexpr ULONG kMaxRead = ULONG{1} << 30;  // IStream::Read counts in ULONG

// Sought before every read: the caller may move the stream between our calls.
int64_t ReadStream(void* pUser, void* pBuffer, int64_t cbWanted) {
  CTSTREAMREADER* pReader = static_cast<CTSTREAMREADER*>(pUser);
  LARGE_INTEGER liPosition;
  liPosition.QuadPart = pReader->nPosition;
  if (FAILED(pReader->pStream->Seek(liPosition, STREAM_SEEK_SET, nullptr))) return -1;
  const ULONG cbAsk = cbWanted > static_cast<int64_t>(kMaxRead) ? kMaxRead : static_cast<ULONG>(cbWanted);
  ULONG cbRead = 0;
  if (FAILED(pReader->pStream->Read(pBuffer, cbAsk, &cbRead)) || cbRead > cbAsk) return -1;
  pReader->nPosition += cbRead;
  return cbRead;
}

int SeekStream(void* pUser, int64_t nOffset) {
  if (nOffset < 0) return 0;
  static_cast<CTSTREAMREADER*>(pUser)->nPosition = nOffset;
  return 1;
}

int64_t SizeOfStream(void* pUser) {
  STATSTG stat{};
  if (FAILED(static_cast<CTSTREAMREADER*>(pUser)->pStream->Stat(&stat, STATFLAG_NONAME))) return -1;
  if (stat.cbSize.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return -1;
  return static_cast<int64_t>(stat.cbSize.QuadPart);
}

// Bytes from offset 0 up to cbWanted; the stream's position is given back.
std::vector<uint8_t> ReadStart(IStream* pStream, ULONG cbWanted) {
  std::vector<uint8_t> bytes;
  LARGE_INTEGER liZero{};
  ULARGE_INTEGER uliWas{};
  if (FAILED(pStream->Seek(liZero, STREAM_SEEK_CUR, &uliWas))) return bytes;
  if (SUCCEEDED(pStream->Seek(liZero, STREAM_SEEK_SET, nullptr))) {
    bytes.resize(cbWanted);
    ULONG cbHave = 0;
    while (cbHave < cbWanted) {
      ULONG cbRead = 0;
      if (FAILED(pStream->Read(bytes.data() + cbHave, cbWanted - cbHave, &cbRead)) || cbRead == 0) break;
      cbHave += cbRead;
    }
    bytes.resize(cbHave);
  }
  LARGE_INTEGER liWas;
  liWas.QuadPart = static_cast<LONGLONG>(uliWas.QuadPart);
  pStream->Seek(liWas, STREAM_SEEK_SET, nullptr);
  return bytes;
}

// The rectangle lies in the image and the buffer holds its rows cbStride apart.
HRESULT CheckCopy(const WICRect& rc, UINT nWidth, UINT nHeight, UINT cbPixel, UINT cbStride, UINT cbBuffer) {
  if (rc.X < 0 || rc.Y < 0 || rc.Width < 0 || rc.Height < 0) return E_INVALIDARG;
  if (static_cast<uint64_t>(rc.X) + static_cast<uint64_t>(rc.Width) > nWidth ||
      static_cast<uint64_t>(rc.Y) + static_cast<uint64_t>(rc.Height) > nHeight) {
    return E_INVALIDARG;
  }
  const uint64_t cbRow = static_cast<uint64_t>(rc.Width) * cbPixel;
  if (cbStride < cbRow) return E_INVALIDARG;
  if (rc.Width == 0 || rc.Height == 0) return S_OK;
  uint64_t cbNeeded = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(rc.Height - 1), static_cast<uint64_t>(cbStride),
                             &cbNeeded) ||
      __builtin_add_overflow(cbNeeded, cbRow, &cbNeeded) || cbNeeded > cbBuffer) {
    return WINCODEC_ERR_INSUFFICIENTBUFFER;
  }
  return S_OK;
}

struct SCALEDCOPY {
  const WICRect* prc;
  UINT cbPixel;
  UINT cbStride;
  BYTE* pBuffer;
  int32_t nRowsLeft;
};

// Keeps the rows and columns of the rectangle; stops the import once it has them all.
int TakeScaledRow(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t) {
  SCALEDCOPY* pCopy = static_cast<SCALEDCOPY*>(pUser);
  const WICRect& rc = *pCopy->prc;
  if (nRow < rc.Y || nRow >= rc.Y + rc.Height) return 1;
  std::memcpy(pCopy->pBuffer + static_cast<size_t>(nRow - rc.Y) * pCopy->cbStride,
              pPixels + static_cast<size_t>(rc.X) * pCopy->cbPixel,
              static_cast<size_t>(rc.Width) * pCopy->cbPixel);
  return --pCopy->nRowsLeft > 0 ? 1 : 0;
}

class LOCKED {
 public:
  explicit LOCKED(SRWLOCK* pLock) : m_pLock(pLock) { AcquireSRWLockExclusive(pLock); }
  ~LOCKED() { ReleaseSRWLockExclusive(m_pLock); }
  LOCKED(const LOCKED&) = delete;
  LOCKED& operator=(const LOCKED&) = delete;

 private:
  SRWLOCK* m_pLock;
};

}  // namespace

HRESULT QueryCtCapability(IStream* pStream, DWORD* pdwCapability) {
  if (pStream == nullptr || pdwCapability == nullptr) return E_INVALIDARG;
  *pdwCapability = 0;
  // The header alone tells whether the filter takes the file; the image
  // data is only counted, so a cut file is one this codec cannot decode.
  const std::vector<uint8_t> header = ReadStart(pStream, CTHOST_HEADER_SIZE);
  if (!CtHostLooksLikeCt(header.data(), header.size())) return S_OK;
  CTHOST* pHost = CtHostCreate(nullptr);
  if (pHost == nullptr) return E_OUTOFMEMORY;
  CtHostAllowTruncated(pHost, 1);
  CTHOST_INFO info{};
  CTSTREAMREADER reader{pStream, 0};
  if (CtHostOpenMemory(pHost, header.data(), header.size()) == CTHOST_OK &&
      CtHostGetInfo(pHost, &info) == CTHOST_OK && SizeOfStream(&reader) >= info.cbExpected) {
    *pdwCapability =
        WICBitmapDecoderCapabilityCanDecodeAllImages | WICBitmapDecoderCapabilityCanDecodeSomeImages;
  }
  CtHostDestroy(pHost);
  return S_OK;
}

HRESULT CTIMAGE::Open(IStream* pStream, CTIMAGE** ppImage) {
  *ppImage = nullptr;
  CTIMAGE* pImage = new (std::nothrow) CTIMAGE;
  if (pImage == nullptr) return E_OUTOFMEMORY;
  pImage->m_reader.pStream = pStream;
  pStream->AddRef();
  pImage->m_pHost = CtHostCreate(nullptr);
  if (pImage->m_pHost == nullptr) {
    pImage->Release();
    return E_OUTOFMEMORY;
  }
  // Reductions (thumbnails, scaled views) as area averages, not picked pixels.
  int nCode = CtHostSetScaleFilter(pImage->m_pHost, CTHOST_SCALE_BOX);
  const CTHOST_STREAM stream{&pImage->m_reader, ReadStream, SeekStream, SizeOfStream};
  if (nCode == CTHOST_OK) nCode = CtHostOpenStream(pImage->m_pHost, &stream);
  if (nCode == CTHOST_OK) nCode = CtHostGetInfo(pImage->m_pHost, &pImage->m_info);
  if (nCode != CTHOST_OK) {
    const HRESULT hr = FailFromHost(pImage->m_pHost, nCode);
    pImage->Release();
    return hr;
  }
  *ppImage = pImage;
  return S_OK;
}

CTIMAGE::~CTIMAGE() {
  CtHostDestroy(m_pHost);
  if (m_reader.pStream != nullptr) m_reader.pStream->Release();
}

void CTIMAGE::AddRef() { InterlockedIncrement(&m_nReferences); }

void CTIMAGE::Release() {
  if (InterlockedDecrement(&m_nReferences) == 0) delete this;
}

const WICPixelFormatGUID& CTIMAGE::PixelFormat() const {
  return m_info.nDepth == 8 ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat32bppCMYK;
}

void CTIMAGE::GetResolution(double* pdDpiX, double* pdDpiY) const {
  // WIC's default for an image that states none.
  *pdDpiX = m_info.dXPixelsPerInch > 0 ? m_info.dXPixelsPerInch : 96.0;
  *pdDpiY = m_info.dYPixelsPerInch > 0 ? m_info.dYPixelsPerInch : 96.0;
}

HRESULT CTIMAGE::Copy(const WICRect* prc, UINT nScaledWidth, UINT nScaledHeight, UINT cbStride, UINT cbBuffer,
                      BYTE* pBuffer) {
  if (pBuffer == nullptr) return E_INVALIDARG;
  if (nScaledWidth == 0 || nScaledHeight == 0 || nScaledWidth > Width() || nScaledHeight > Height()) {
    return E_INVALIDARG;
  }
  const WICRect rcAll{0, 0, static_cast<INT>(nScaledWidth), static_cast<INT>(nScaledHeight)};
  const WICRect& rc = prc != nullptr ? *prc : rcAll;
  HRESULT hr = CheckCopy(rc, nScaledWidth, nScaledHeight, BytesPerPixel(), cbStride, cbBuffer);
  if (FAILED(hr) || rc.Width == 0 || rc.Height == 0) return hr;

  LOCKED lock(&m_lock);
  if (nScaledWidth != Width() || nScaledHeight != Height()) {
    return CopyScaled(rc, nScaledWidth, nScaledHeight, cbStride, pBuffer);
  }
  // Only the rectangle's rows are read and converted: a viewer asking band
  // by band never has the codec hold the image.
  CTHOST_IMPORT request{};
  request.bRegion = 1;
  request.nLeft = rc.X;
  request.nTop = rc.Y;
  request.nRight = rc.X + rc.Width - 1;
  request.nBottom = rc.Y + rc.Height - 1;
  const int nCode = CtHostImportToBuffer(m_pHost, &request, pBuffer, static_cast<ptrdiff_t>(cbStride));
  return nCode == CTHOST_OK ? S_OK : FailFromHost(m_pHost, nCode);
}

// A scaled import is of the whole image (there is no scaled region): rows
// above the rectangle are passed over as they come from the top, and the
// import stops at its last row.
HRESULT CTIMAGE::CopyScaled(const WICRect& rc, UINT nScaledWidth, UINT nScaledHeight, UINT cbStride,
                            BYTE* pBuffer) {
  CTHOST_IMPORT request{};
  request.nScaleWidth = static_cast<int32_t>(nScaledWidth);
  request.nScaleHeight = static_cast<int32_t>(nScaledHeight);
  SCALEDCOPY copy{&rc, BytesPerPixel(), cbStride, pBuffer, rc.Height};
  const int nCode = CtHostImport(m_pHost, &request, TakeScaledRow, &copy);
  if (nCode == CTHOST_OK || (nCode == CTHOST_ERR_STOPPED && copy.nRowsLeft == 0)) return S_OK;
  return FailFromHost(m_pHost, nCode);
}
