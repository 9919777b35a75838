// A scriptable host for the tests: an in-memory input and output behind the
// five callbacks, a record of every callback call with its arguments, faults
// at the Nth call of any callback, and copies of every delivered row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "block/fltclipdata.h"

enum class CALLBACK_KIND { READ, SEEK, WRITE, GETROW, PUTROWS };

struct CALLRECORD {
  CALLBACK_KIND kind;
  // READ: {cbAsked, cbReturned}; SEEK: {offset, origin};
  // WRITE: {cb, progress, result}; GETROW: {arg2, row, width, arg5};
  // PUTROWS: {row, arg3, rowCount, width, driverValue, progress}.
  int64_t args[6];
};

struct DELIVEREDROW {
  int nRow;
  int nWidth;
  int nDriverValue;
  int nProgress;
  std::vector<uint8_t> pixels;  // nWidth pixels at the block's depth
};

// One callback's fault: its nFailAt-th call (1-based) fails. With bAbort the
// host first sets nError to FLTERR_ABORTED, as a user cancelling would.
// A failed READ returns nShortBy bytes fewer than it could (0 by default: all
// it could), a failed WRITE or PUTROWS returns 0.
struct CALLBACKFAULT {
  int nFailAt = 0;
  bool bAbort = false;
  int nShortBy = -1;  // READ only; -1 returns 0 bytes
  int nCalls = 0;
};

// Entry i of the grey ramp, the palette whose indices are their own grey levels.
inline uint8_t GreyRampEntry(int i) { return static_cast<uint8_t>(i); }

class FakeHost {
 public:
  FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
  ~FakeHost();

  FLTCLIPDATA block{};

  std::vector<uint8_t> input;  // what pfnRead and pfnSeek serve
  // A file too large to hold: when cbLazyInput is not 0, the input is that
  // many bytes, input's own where it has them and lazyByte(offset) beyond.
  int64_t cbLazyInput = 0;
  std::function<uint8_t(int64_t nOffset)> lazyByte;
  int64_t nPosition = 0;
  std::vector<uint8_t> output;  // what pfnWrite appended

  // Host rows for an export, bottom-up: hostRows[r] is what pfnGetRow puts in
  // its buffer for row r (as many bytes as the row has).
  std::vector<std::vector<uint8_t>> hostRows;

  std::vector<CALLRECORD> calls;
  std::vector<DELIVEREDROW> rows;  // delivered rows, announcement excluded
  int nAnnouncements = 0;

  CALLBACKFAULT readFault, seekFault, writeFault, getRowFault, putRowsFault;

  int Run(int nCommand);  // FilterEntry(nCommand, &block)

  // Sets an 8-bit export palette taken through the filter's memory seam,
  // since close releases it there; entry i is pfnEntry(i) in all three bytes.
  void SetGreyPalette(uint8_t (*pfnEntry)(int) = GreyRampEntry);

  // Arguments of the calls of one kind, in order.
  std::vector<int64_t> SeekOffsets() const;
  std::vector<int64_t> ReadSizes() const;
  int CallCount(CALLBACK_KIND kind) const;
  std::vector<int> DeliveredRowNumbers() const;
  std::vector<int> DeliveredProgress() const;
  std::u16string CompressionText() const;
};
