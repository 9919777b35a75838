/* A program built against the installed host library: opens a CT file and
 * prints its size and depth, then the library's version. */
#include <cthost.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: consumer FILE.ct\n");
    return 2;
  }
  CTHOST* pHost = CtHostCreate(NULL);
  CTHOST_INFO info;
  if (pHost == NULL || CtHostOpenPath(pHost, argv[1]) != CTHOST_OK ||
      CtHostGetInfo(pHost, &info) != CTHOST_OK) {
    fprintf(stderr, "consumer: %s: %s\n", argv[1],
            pHost != NULL ? CtHostErrorMessage(pHost) : "out of memory");
    CtHostDestroy(pHost);
    return 1;
  }
  printf("%d x %d, %d bits, cthost %s\n", info.nWidth, info.nHeight, info.nDepth,
         CtHostVersion());
  CtHostDestroy(pHost);
  return 0;
}
