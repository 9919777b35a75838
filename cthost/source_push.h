// A file the caller pushes in pieces (CtHostOpenPush), and what its pushes
// have asked for. Its bytes are held from byte 0, up to the size its header
// gives, until an import that reads them forward starts; from then on they
// pass through a pipe to that import's thread and are let go once read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cthost/import_plan.h"
#include "cthost/progress.h"
#include "cthost/push_pipe.h"
#include "cthost/source.h"

enum class PUSHSTAGE {
  HEADER,    // the header is still coming: no file is open
  OPEN,      // the file is open, no import asked for yet
  HELD,      // an import waits for every byte (stored by columns, or rows re-read)
  PIPED,     // an import reads forward on its thread, through the pipe
  DONE,      // the import has delivered its last row
  FAILED,    // the open or the import failed: every later call says so
};

class PUSHSOURCE final : public CTSOURCE {
 public:
  // Read by the filter: the held bytes, or the pipe while an import reads it.
  int64_t ReadAt(int64_t nOffset, void* pBuffer, int64_t cbWanted) override;
  int64_t Size() override { return bEnded ? nPushed : -1; }
  bool ServeSampleReads(const uint8_t*, int64_t) override { return true; }  // held whole
  const uint8_t* HeldBytes(int64_t* pcbBytes) override;
  const char* WhyUnreadable() override;

  // The file's bytes held (capped at cbLimit); throws std::bad_alloc.
  void Hold(const uint8_t* pBytes, size_t cbBytes);
  bool HoldsAll() const { return bEnded || static_cast<int64_t>(held.size()) >= cbLimit; }
  // The file's bytes among the next cbBytes pushed, once nPushed counts them.
  size_t FileBytesOf(size_t cbBytes) const;

  PUSHSTAGE stage = PUSHSTAGE::HEADER;
  int nFailure = 0;  // with its sentence, repeated by every later call
  std::string failure;
  int64_t nPushed = 0;  // every byte handed over, those past the file's end too
  int64_t cbLimit = INT64_MAX;  // header and stored lines, once the header is read
  bool bEnded = false;  // CtHostPushEnd: nothing more comes
  std::vector<uint8_t> held;
  std::unique_ptr<PUSHPIPE> pipe;  // while an import reads forward
  bool bReadForward = false;  // such an import ran: the bytes are gone

  // The import asked for: to the row function, or into the caller's buffer
  // (the row function then told of each row there, when there is one).
  IMPORTPLAN plan;
  CTHOST_IMPORT request{};
  CTHOST_ROWPROC pfnRow = nullptr;
  void* pRowUser = nullptr;
  uint8_t* pBuffer = nullptr;
  ptrdiff_t cbStride = 0;
  PROGRESSMETER progress;
  int32_t nRowsDelivered = 0;
  bool bFromBottom = false;  // the rows come from the bottom, known from the first
  int32_t nRowsMapped = 0;   // rows of the buffer mapped ahead, counted as delivered
};
