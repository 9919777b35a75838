// What a CTHOST handle holds: its filter, its last failure, its progress
// function, its colour settings and the one file it has open.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "cthost/colour.h"
#include "cthost/cthost.h"
#include "cthost/filter_block.h"
#include "cthost/filter_library.h"
#include "cthost/source.h"
#include "ct/ctformat.h"

// Work on an open file on a thread of its own (a push import): stopped and
// joined when destroyed.
class FILEWORKER {
 public:
  virtual ~FILEWORKER() = default;
};

// An open CT file: its source, the block the filter opened, the header as
// read and the description built from them.
struct OPENFILE {
  std::unique_ptr<CTSOURCE> source;
  BLOCKJOB job;
  uint8_t header[CT_HEADER_SIZE] = {};
  CTHOST_INFO info{};
  bool bFilterOpened = false;  // FLTCMD_CLOSE is owed
  bool bSampleReadsPending = false;  // stored by columns: read whole or windowed at the first import
  std::unique_ptr<FILEWORKER> worker;  // uses job and source while it lives

  ~OPENFILE();  // ends the worker, then runs the filter's close when owed
};

struct CTHOST {
  std::string filterPath;  // empty: the filter beside this library
  PFNFILTERENTRY pfnFilterEntry = nullptr;
  int nError = CTHOST_OK;
  std::string message;
  CTHOST_PROGRESSPROC pfnProgress = nullptr;
  void* pProgressUser = nullptr;
  bool bAllowTruncated = false;
  int nScaleFilter = CTHOST_SCALE_NEAREST;
  std::unique_ptr<OPENFILE> file;
  std::unique_ptr<COLOURSETTINGS> colour;  // made by the first colour setting
  std::unique_ptr<CTSOURCE> pendingPush;  // a pushed file whose header is still coming
};

inline void CloseOpenFile(CTHOST* pHost) {
  pHost->file.reset();
  pHost->pendingPush.reset();
}

// Runs the filter's open on the source (taken, freed on failure) as the open
// file: CTHOST_OK or the failure, recorded.
int OpenSource(CTHOST* pHost, CTSOURCE* pSource);

// Records the failure nCode on the handle with the table's sentence, or the
// given one; returns nCode. CTHOST_OK clears the failure.
int Fail(CTHOST* pHost, int nCode, const std::string& sentence = {});
inline int Succeed(CTHOST* pHost) { return Fail(pHost, CTHOST_OK); }

// Why a file of cbFile bytes is short: its header and lines take cbExpected.
std::string TruncationSentence(int64_t cbFile, int64_t cbExpected);

// Loads and binds the filter on first need: CTHOST_OK or the failure, recorded.
int NeedFilter(CTHOST* pHost);

// Runs a public function's body: a failed allocation anywhere in it becomes
// CTHOST_ERR_NOMEM_HOST, so no exception leaves the library.
template <typename BODY>
int Guarded(CTHOST* pHost, BODY body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(pHost, CTHOST_ERR_NOMEM_HOST);
  } catch (...) {
    return Fail(pHost, CTHOST_ERR_NOMEM_HOST);
  }
}
