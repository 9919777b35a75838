// The caller's bytes in memory, and the copy every source held in memory makes.
#include <cstring>
#include <new>

#include "cthost/source.h"

namespace {

class MEMORYSOURCE final : public CTSOURCE {
 public:
  // Only the pointer is stored, so the caller's memory must outlive this source.
  MEMORYSOURCE(const void* pBytes, size_t cbBytes)
      : m_pBytes(static_cast<const uint8_t*>(pBytes)), m_cbBytes(static_cast<int64_t>(cbBytes)) {}

  int64_t ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) override {
    // Negative values are stopped here because CopyHeldBytes checks only the upper end.
    if (nOffset < 0 || cbWanted < 0) return -1;
    return CopyHeldBytes(m_pBytes, m_cbBytes, nOffset, pBuffer, cbWanted);
  }

  int64_t Size() override { return m_cbBytes; }

  const uint8_t* HeldBytes(int64_t* pcbBytes) override {
    *pcbBytes = m_cbBytes;
    return m_pBytes;
  }

 private:
  const uint8_t* m_pBytes;
  int64_t m_cbBytes;
};

}  // namespace

int64_t CopyHeldBytes(const uint8_t* pBytes, int64_t cbBytes, int64_t nOffset, void* pBuffer,
                      int64_t cbWanted) {
  if (nOffset >= cbBytes) return 0;
  // Comparing with what is left avoids the sum of offset and count, which could overflow. With 100
  // bytes held, 20 wanted at 90 gives 10, and at 100 the test above gives 0.
  const int64_t cbCopy = cbWanted < cbBytes - nOffset ? cbWanted : cbBytes - nOffset;
  std::memcpy(pBuffer, pBytes + nOffset, static_cast<size_t>(cbCopy));
  return cbCopy;
}

CTSOURCE* CreateMemorySource(const void* pBytes, size_t cbBytes) {
  return new (std::nothrow) MEMORYSOURCE(pBytes, cbBytes);
}
