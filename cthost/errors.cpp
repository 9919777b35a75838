// Every code in words, once, and the handle's record of its last failure.
#include <iterator>

#include "cthost/host_state.h"

namespace {

// Turns result codes into fixed sentences and stores a failure in the handle as a code and a
// message. Fail prefers the caller's own sentence, then the table's words through
// CtHostDescribeError, then a sentence built from the number.
struct ERRORTEXT {
  int nCode;
  const char* pszText;
};

// Searched from the top, so a code must appear once to have one meaning. A code left out still
// works, but Fail can then report just its number.
constexpr ERRORTEXT kErrorTexts[] = {
    {CTHOST_OK, ""},
    {CTHOST_ERR_NOMEMORY, "the filter ran out of memory"},
    {CTHOST_ERR_READ, "a read of the input failed or came short"},
    {CTHOST_ERR_CALLBACK, "the filter stopped because a read or write of the host refused"},
    {CTHOST_ERR_BADFORMAT, "the input is not a CT file, or its header is malformed"},
    {CTHOST_ERR_UNSUPPORTED, "the filter cannot handle this CT file or request"},
    {CTHOST_ERR_ABORTED, "the import or export was cancelled"},
    {CTHOST_ERR_NOFILTER, "the filter library cannot be loaded"},
    {CTHOST_ERR_BINDING, "the filter cannot bind its resource module"},
    {CTHOST_ERR_OPEN, "the input cannot be opened or read"},
    {CTHOST_ERR_SHORTHEADER, "the input is shorter than a CT header"},
    {CTHOST_ERR_TRUNCATED, "the image data is shorter than the header says"},
    {CTHOST_ERR_ARGUMENT, "an argument is not valid"},
    {CTHOST_ERR_REGION, "the region lies outside the image"},
    {CTHOST_ERR_BADROWS, "the filter delivered rows that do not fit the request"},
    {CTHOST_ERR_WRITE, "the output cannot be written"},
    {CTHOST_ERR_EXISTS, "the output exists and replacing it was not asked for"},
    {CTHOST_ERR_NOMEM_HOST, "the host library ran out of memory"},
    {CTHOST_ERR_STATE, "the call is out of order"},
    {CTHOST_ERR_STOPPED, "the caller's row or write function stopped the conversion"},
    {CTHOST_ERR_RESOLUTION, "the resolution is one a CT file cannot hold"},
    {CTHOST_ERR_PALETTE, "the palette of an 8-bit export is not grey"},
    {CTHOST_ERR_PROFILE, "a colour profile cannot be read or does not fit"},
};

}  // namespace

// CTHOST_OK gives an empty string and an unknown code gives null, so callers can tell the two
// apart. The texts are literals and must not be freed.
extern "C" const char* CtHostDescribeError(int nCode) {
  for (const ERRORTEXT& entry : kErrorTexts) {
    if (entry.nCode == nCode) return entry.pszText;
  }
  return nullptr;
}

std::string TruncationSentence(int64_t cbFile, int64_t cbExpected) {
  return "the file holds " + std::to_string(cbFile) + " bytes, but its header and stored lines take " +
         std::to_string(cbExpected);
}

int Fail(CTHOST* pHost, int nCode, const std::string& sentence) {
  // Set before the message, whose assignment can throw, so the code is recorded even when memory
  // runs out.
  pHost->nError = nCode;
  try {
    // An empty sentence asks for the table's words.
    if (!sentence.empty()) {
      pHost->message = sentence;
    } else {
      const char* pszText = CtHostDescribeError(nCode);
      pHost->message = pszText != nullptr ? pszText
                                          : "the filter failed with code " + std::to_string(nCode);
    }
  } catch (...) {
    pHost->message.clear();  // the code alone then says it
  }
  // Handing the code back lets a caller record and return in one statement.
  return nCode;
}
