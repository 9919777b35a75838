/*
 * Keeps a pushed file's bytes from offset 0 and serves reads from them, or hands the reads to the
 * pipe while there is one. Once bReadForward is set and the pipe is gone, reads fail.
 */
#include "cthost/source_push.h"

#include <algorithm>

namespace {

// A count of bytes as a size, SIZE_MAX when it does not fit.
size_t AsSize(int64_t cb) {
  if (cb <= 0) return 0;
  return static_cast<uint64_t>(cb) > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(cb);
}

}  // namespace

int64_t PUSHSOURCE::ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) {
  if (nOffset < 0 || cbWanted < 0) return -1;
  if (pipe) return pipe->Read(nOffset, static_cast<uint8_t*>(pBuffer), cbWanted);
  if (bReadForward) return -1;
  return CopyHeldBytes(held.data(), static_cast<int64_t>(held.size()), nOffset, pBuffer, cbWanted);
}

const uint8_t* PUSHSOURCE::HeldBytes(int64_t* pcbBytes) {
  // Offered only when complete: until then Hold may grow the vector and move its bytes.
  const bool bAll = !pipe && !bReadForward && HoldsAll();
  *pcbBytes = bAll ? static_cast<int64_t>(held.size()) : 0;
  return bAll ? held.data() : nullptr;
}

const char* PUSHSOURCE::WhyUnreadable() {
  if (pipe || bReadForward) return "the pushed file was read once, by its push import, which keeps no bytes";
  if (!HoldsAll()) return "the pushed file has not all come: import it with CtHostImportPush, or after CtHostPushEnd";
  return nullptr;
}

void PUSHSOURCE::Hold(const uint8_t* pBytes, size_t cbBytes) {
  const size_t cbKept = std::min(cbBytes, AsSize(cbLimit - static_cast<int64_t>(held.size())));
  if (cbKept == 0) return;
  const size_t cbNeeded = held.size() + cbKept;
  if (cbNeeded > held.capacity()) {
    // Doubling, but never past the file's size: a whole file held is held once.
    const size_t cbDoubled = held.capacity() < SIZE_MAX / 2 ? held.capacity() * 2 : SIZE_MAX;
    // With 64 MiB of capacity, 65 needed and a limit of 100, doubling gives 128 and the cap brings
    // it to 100. Before the limit is known it is INT64_MAX, and small files start at 64 KiB.
    const size_t cbCapacity = std::min(std::max({cbDoubled, cbNeeded, size_t{64} << 10}),
                                       std::max(cbNeeded, AsSize(cbLimit)));
    held.reserve(cbCapacity);
  }
  held.insert(held.end(), pBytes, pBytes + cbKept);
}

size_t PUSHSOURCE::FileBytesOf(size_t cbBytes) const {
  // nPushed must already include this piece: at 120 pushed, a piece of 50 began at 70, so a limit
  // of 100 leaves 30 of it.
  const int64_t nBefore = nPushed - static_cast<int64_t>(cbBytes);
  if (nBefore >= cbLimit) return 0;
  return std::min(cbBytes, AsSize(cbLimit - nBefore));
}
