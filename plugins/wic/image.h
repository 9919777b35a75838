// One open CT file, shared by the decoder and its frame: the host library's
// handle reading the caller's stream as it goes. WIC objects may be called
// from any thread and a handle serves one at a time, so every use of it
// holds the image's lock.
#pragma once

#include <wincodec.h>
#include <windows.h>

#include "cthost/cthost.h"

// What QueryCapability answers for the stream, from its header alone; the
// stream's position is kept.
HRESULT QueryCtCapability(IStream* pStream, DWORD* pdwCapability);

// The caller's stream as the host library reads it: at our own position.
struct CTSTREAMREADER {
  IStream* pStream = nullptr;
  int64_t nPosition = 0;
};

class CTIMAGE {
 public:
  // The image on the stream (held until the last release), or the failure.
  static HRESULT Open(IStream* pStream, CTIMAGE** ppImage);

  void AddRef();
  void Release();

  UINT Width() const { return static_cast<UINT>(m_info.nWidth); }
  UINT Height() const { return static_cast<UINT>(m_info.nHeight); }
  const WICPixelFormatGUID& PixelFormat() const;  // the inks, or grey
  void GetResolution(double* pdDpiX, double* pdDpiY) const;

  // The rectangle (null: all of it) at full size, or of the image scaled to
  // nScaledWidth x nScaledHeight, into rows cbStride apart.
  HRESULT Copy(const WICRect* prc, UINT nScaledWidth, UINT nScaledHeight, UINT cbStride, UINT cbBuffer,
               BYTE* pBuffer);

 private:
  CTIMAGE() = default;
  ~CTIMAGE();
  UINT BytesPerPixel() const { return m_info.nDepth == 8 ? 1 : 4; }
  HRESULT CopyScaled(const WICRect& rc, UINT nScaledWidth, UINT nScaledHeight, UINT cbStride, BYTE* pBuffer);

  LONG m_nReferences = 1;
  SRWLOCK m_lock = SRWLOCK_INIT;
  CTSTREAMREADER m_reader;
  CTHOST* m_pHost = nullptr;
  CTHOST_INFO m_info{};
};
