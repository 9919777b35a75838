/* The interface compiled as C: a sample opened by path, described and
 * imported into a buffer, and an export written through a function. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cthost/cthost.h"

static int WriteCount(void* pUser, const void* pBytes, int64_t cbBytes) {
  (void)pBytes;
  *(int64_t*)pUser += cbBytes;
  return 1;
}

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
  int64_t cbWritten = 0;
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
  if (CtHostExportStream(pHost, &export, GreyRow, NULL, WriteCount, &cbWritten) != CTHOST_OK ||
      cbWritten != 2048 + 2 * 4) {
    fprintf(stderr, "export: %s\n", CtHostErrorMessage(pHost));
    return 1;
  }
  if (strcmp(CtHostDescribeError(CTHOST_ERR_REGION), "the region lies outside the image") != 0) return 1;
  CtHostDestroy(pHost);
  return 0;
}
