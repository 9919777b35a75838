// The strips of a TIFF decoded ahead of the reader on several threads: each
// thread decodes jobs of whole strips (about 1 MiB decoded) with libtiff's
// own codecs on a handle of its own on the same input, and the reader takes
// the decoded strips back in order, a bounded number of jobs in flight.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/ctconv/image/encode_pool.h"
#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/tiff/tiff_input.h"

class TIFFSTRIPPOOL {
 public:
  TIFFSTRIPPOOL() = default;
  TIFFSTRIPPOOL(const TIFFSTRIPPOOL&) = delete;
  TIFFSTRIPPOOL& operator=(const TIFFSTRIPPOOL&) = delete;
  ~TIFFSTRIPPOOL();

  // Worth it for the open page of pTiff: strips (not tiles), samples
  // together, compressed, more than one strip, each no larger than a job.
  static bool Suits(TIFF* pTiff, int nThreads);
  // The most memory a pool on nThreads takes: the decoded rows in flight and
  // each thread's job with its raw strips.
  static uint64_t MostBytes(int nThreads);

  // Starts decoding the directory at byte nDirectory of the input pCursor reads (its stream is
  // then read under a lock of the pool's, pCursor's too), scanlines of
  // cbScanline bytes, on nThreads threads.
  CTCONVSTATUS Start(TIFFCURSOR* pCursor, uint64_t nDirectory, TIFF* pTiff, int nThreads);

  // Stored row nRow, asked for from the top down, its scanline into *ppRow
  // (valid until the next call). A failure sticks.
  CTCONVSTATUS Row(uint32_t nRow, const uint8_t** ppRow);

 private:
  struct JOB {
    uint32_t nFirstStrip = 0;
    uint32_t nStrips = 0;
    std::vector<uint8_t> rows;
    std::string error;  // "" when decoded
  };
  struct DECODER {  // one thread's handle
    TIFFCURSOR cursor;
    TIFFMESSAGES messages;
    TIFFHANDLE tiff;
  };

  void Decode(size_t nSlot, int nThread);
  void SubmitNext();

  TIFFCURSOR m_cursor;  // what every thread's handle starts from
  uint64_t m_nDirectory = 0;
  uint32_t m_nRowsPerStrip = 1;
  uint32_t m_nHeight = 0;
  uint32_t m_nStrips = 0;
  uint32_t m_nStripsPerJob = 1;
  size_t m_cbScanline = 0;
  std::mutex m_readLock;
  std::vector<JOB> m_jobs;  // the ring of slots
  std::vector<std::unique_ptr<DECODER>> m_decoders;  // one per thread, opened on its first job
  uint32_t m_nNextJob = 0;    // the next job to submit
  int64_t m_nCurrent = -1;    // the slot being read from, -1 none
  uint32_t m_nCurrentJob = 0;
  CTCONVSTATUS m_failure;
  std::unique_ptr<ENCODEPOOL> m_pool;  // last: its threads stop first
};
