// The caller's read, seek and size functions. The stream is sought only when
// a read does not start where the last one ended. A file stored by columns is
// read into memory once, as a path is mapped: the filter reads it one sample
// at a time, and a call of the caller's functions per sample would be slow.
#include <new>
#include <vector>

#include "cthost/source.h"

namespace {

class STREAMSOURCE final : public CTSOURCE {
 public:
  explicit STREAMSOURCE(const CTHOST_STREAM& stream) : m_stream(stream) {}

  int64_t ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) override {
    if (nOffset < 0 || cbWanted < 0) return -1;
    if (m_bHeld) {
      return CopyHeldBytes(m_held.data(), static_cast<int64_t>(m_held.size()), nOffset, pBuffer, cbWanted);
    }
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
    if (m_bHeld) return static_cast<int64_t>(m_held.size());
    if (m_stream.pfnSize == nullptr) return -1;
    const int64_t cb = m_stream.pfnSize(m_stream.pUser);
    return cb >= 0 ? cb : -1;
  }

  bool ServeSampleReads(const uint8_t* pHeader, int64_t cbHeader) override {
    if (m_bHeld) return true;
    // The filter reads no byte at or past 2^31 - 1: one more tells a longer stream.
    constexpr int64_t kLimit = INT32_MAX;
    constexpr int64_t kChunk = int64_t{1} << 20;
    std::vector<uint8_t> held;
    const int64_t cbKnown = Size();
    if (cbKnown > 0) held.reserve(static_cast<size_t>(cbKnown < kLimit ? cbKnown : kLimit));
    // The header from the copy, so the stream reads on from where it is.
    held.assign(pHeader, pHeader + cbHeader);
    int64_t cbHeld = cbHeader;
    for (;;) {
      const int64_t cbAsk = kChunk < kLimit - cbHeld ? kChunk : kLimit - cbHeld;
      held.resize(static_cast<size_t>(cbHeld + cbAsk));
      const int64_t cb = ReadAt(cbHeld, held.data() + cbHeld, cbAsk);
      if (cb < 0) return false;
      cbHeld += cb;
      if (cb < cbAsk || cbHeld >= kLimit) break;
    }
    held.resize(static_cast<size_t>(cbHeld));
    m_held = std::move(held);
    m_bHeld = true;
    return true;
  }

  const uint8_t* HeldBytes(int64_t* pcbBytes) override {
    *pcbBytes = m_bHeld ? static_cast<int64_t>(m_held.size()) : 0;
    return m_bHeld ? m_held.data() : nullptr;
  }

 private:
  CTHOST_STREAM m_stream;
  std::vector<uint8_t> m_held;
  bool m_bHeld = false;
  int64_t m_nPosition = -1;  // the stream's position; -1 unknown, so the first read seeks
};

}  // namespace

CTSOURCE* CreateStreamSource(const CTHOST_STREAM& stream) {
  return new (std::nothrow) STREAMSOURCE(stream);
}
