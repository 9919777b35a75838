/* The interface compiled as C: a sample opened by path, described and
 * imported into a buffer, and an export written through a function and
 * pushed back in pieces. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cthost/cthost.h"

/* cb is both the number of bytes held and the place where the next piece goes. */
typedef struct CAPTURE {
  uint8_t bytes[4096];
  int64_t cb;
} CAPTURE;

static int Capture(void* pUser, const void* pBytes, int64_t cbBytes) {
  CAPTURE* pCapture = (CAPTURE*)pUser;
  /* Compares with the room left, so a piece that does not fit is refused with 0 before anything is
     copied. */
  if (cbBytes > (int64_t)sizeof pCapture->bytes - pCapture->cb) return 0;
  memcpy(pCapture->bytes + pCapture->cb, pBytes, (size_t)cbBytes);
  pCapture->cb += cbBytes;
  return 1;
}

/* Fills a row with its own number, so the rows can be told apart when they are read back. */
static int GreyRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  (void)pUser;
  memset(pPixels, (int)(nRow & 255), (size_t)nWidth);
  return 1;
}

int main(void) {
  CTHOST* pHost = CtHostCreate(NULL);
  CTHOST_INFO info;
  CTHOST_IMPORT request;
  CTHOST_EXPORT export;
  uint8_t* pPixels;
  /* Static, so cb starts at 0 without being set. */
  static CAPTURE written;
  uint8_t pushed[6];
  int64_t i;
  int nPushed = CTHOST_PUSH_MORE;
  if (pHost == NULL) return 1;
  if (CtHostOpenPath(pHost, CTHOST_SAMPLES "/wedge.ct") != CTHOST_OK ||
      CtHostGetInfo(pHost, &info) != CTHOST_OK) {
    fprintf(stderr, "open: %s\n", CtHostErrorMessage(pHost));
    return 1;
  }
  if (info.nWidth != 51 || info.nHeight != 16 || info.nDepth != 8) return 1;
  memset(&request, 0, sizeof request);
  pPixels = (uint8_t*)malloc((size_t)info.nWidth * (size_t)info.nHeight);
  if (pPixels == NULL) return 1;
  if (CtHostImportToBuffer(pHost, &request, pPixels, info.nWidth) != CTHOST_OK) {
    fprintf(stderr, "import: %s\n", CtHostErrorMessage(pHost));
    return 1;
  }
  free(pPixels);
  CtHostCloseFile(pHost);

  memset(&export, 0, sizeof export);
  export.nWidth = 3;
  export.nHeight = 2;
  export.nDepth = 8;
  /* A header of 2048 bytes, then two rows of 3 pixels, each padded to 4: 2056 bytes. */
  if (CtHostExportStream(pHost, &export, GreyRow, NULL, Capture, &written) != CTHOST_OK ||
      written.cb != 2048 + 2 * 4) {
    fprintf(stderr, "export: %s\n", CtHostErrorMessage(pHost));
    return 1;
  }
  /* Back in pieces of 100 bytes, into a buffer once the header is in. */
  memset(&request, 0, sizeof request);
  /* 0xCD is neither of the two expected values, so a pixel that was never written shows up in the
     comparison. */
  memset(pushed, 0xCD, sizeof pushed);
  if (CtHostOpenPush(pHost) != CTHOST_OK) return 1;
  /* The last piece starts at 2000 and holds 56 bytes: the final 48 of the header and all 8 of the
     rows. The samples are therefore already pushed when the import starts. */
  for (i = 0; i < written.cb && nPushed == CTHOST_PUSH_MORE; i += 100) {
    nPushed = CtHostPushBytes(pHost, written.bytes + i, (size_t)(written.cb - i < 100 ? written.cb - i : 100));
    /* CTHOST_OK from a piece that starts inside the header means the header is complete and the
       import can begin. */
    if (nPushed == CTHOST_OK && i < 2048) {
      nPushed = CtHostImportPushToBuffer(pHost, &request, pushed, 3, NULL, NULL);
    }
  }
  /* The rows come back as 0 0 0 and 1 1 1, packed at 3 bytes without the padding of the file. */
  if (nPushed > CTHOST_PUSH_MORE || CtHostPushEnd(pHost) != CTHOST_OK ||
      memcmp(pushed, "\0\0\0\1\1\1", 6) != 0) {
    fprintf(stderr, "push: %s\n", CtHostErrorMessage(pHost));
    return 1;
  }
  if (strcmp(CtHostDescribeError(CTHOST_ERR_REGION), "the region lies outside the image") != 0) return 1;
  CtHostDestroy(pHost);
  return 0;
}
