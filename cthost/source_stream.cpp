// The caller's read, seek and size functions. The stream is sought only when
// a read does not start where the last one ended.
#include <new>

#include "cthost/source.h"

namespace {

class STREAMSOURCE final : public CTSOURCE {
 public:
  explicit STREAMSOURCE(const CTHOST_STREAM& stream) : m_stream(stream) {}

  int64_t ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) override {
    if (nOffset < 0 || cbWanted < 0) return -1;
    if (nOffset != m_nPosition) {
      m_nPosition = -1;  // unknown until a seek succeeds
      if (m_stream.pfnSeek(m_stream.pUser, nOffset) != 1) return -1;
      m_nPosition = nOffset;
    }
    uint8_t* pOut = static_cast<uint8_t*>(pBuffer);
    int64_t cbRead = 0;
    while (cbRead < cbWanted) {
      const int64_t cb = m_stream.pfnRead(m_stream.pUser, pOut + cbRead, cbWanted - cbRead);
      if (cb == 0) break;
      if (cb < 0 || cb > cbWanted - cbRead) {
        m_nPosition = -1;
        return -1;
      }
      cbRead += cb;
      m_nPosition += cb;
    }
    return cbRead;
  }

  int64_t Size() override {
    if (m_stream.pfnSize == nullptr) return -1;
    const int64_t cb = m_stream.pfnSize(m_stream.pUser);
    return cb >= 0 ? cb : -1;
  }

 private:
  CTHOST_STREAM m_stream;
  int64_t m_nPosition = -1;  // the stream's position; -1 unknown, so the first read seeks
};

}  // namespace

CTSOURCE* CreateStreamSource(const CTHOST_STREAM& stream) {
  return new (std::nothrow) STREAMSOURCE(stream);
}
