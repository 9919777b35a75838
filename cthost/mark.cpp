// The CT mark, on its own: what a program asks of a file's first bytes before
// it opens one.
#include "ct/ctformat.h"
#include "cthost/cthost.h"

static_assert(CTHOST_MARK_OFFSET == CT_OFFSET_MARK && sizeof CTHOST_MARK == 3);

extern "C" int CtHostLooksLikeCt(const void* pBytes, size_t cbBytes) {
  const uint8_t* p = static_cast<const uint8_t*>(pBytes);
  return p != nullptr && cbBytes >= CT_OFFSET_MARK + 2 && p[CT_OFFSET_MARK] == CTHOST_MARK[0] &&
         p[CT_OFFSET_MARK + 1] == CTHOST_MARK[1];
}
