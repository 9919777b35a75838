/* Timing of the GIMP plug-in's load, preloaded (LD_PRELOAD) into GIMP and so
 * into its plug-ins by scripts/bench-gimp.sh. It stands in front of the host
 * library's CtHostImport and of GEGL's gegl_buffer_set and splits the time of
 * the import three ways: the host library and filter (the import less the
 * plug-in's row function), the plug-in's own work in its row function, and
 * GIMP's in it (gegl_buffer_set called from there). A process that imported
 * prints one line on standard error when it ends, with its peak memory. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "cthost/cthost.h"

typedef int (*IMPORTPROC)(CTHOST*, const CTHOST_IMPORT*, CTHOST_ROWPROC, void*);
typedef void (*BUFFERSETPROC)(void*, const void*, int, const void*, const void*, int);

static double s_dImport;       /* seconds inside CtHostImport */
static double s_dRows;         /* of those, inside the plug-in's row function */
static double s_dGimpInRows;   /* of those, inside gegl_buffer_set */
static int s_bInRows;

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

typedef struct ROWCALLER {
  CTHOST_ROWPROC pfnRow;
  void* pUser;
} ROWCALLER;

static int TimedRow(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t nWidth) {
  const ROWCALLER* pCaller = (const ROWCALLER*)pUser;
  const double dStart = Now();
  s_bInRows = 1;
  const int bGoOn = pCaller->pfnRow(pCaller->pUser, nRow, pPixels, nWidth);
  s_bInRows = 0;
  s_dRows += Now() - dStart;
  return bGoOn;
}

int CtHostImport(CTHOST* pHost, const CTHOST_IMPORT* pRequest, CTHOST_ROWPROC pfnRow, void* pUser) {
  const IMPORTPROC pfnImport = (IMPORTPROC)dlsym(RTLD_NEXT, "CtHostImport");
  ROWCALLER caller = {pfnRow, pUser};
  const double dStart = Now();
  const int nResult = pfnImport(pHost, pRequest, TimedRow, &caller);
  s_dImport += Now() - dStart;
  return nResult;
}

void gegl_buffer_set(void* pBuffer, const void* pRect, int nLevel, const void* pFormat,
                     const void* pSource, int nRowstride) {
  static BUFFERSETPROC pfnSet;
  if (pfnSet == NULL) pfnSet = (BUFFERSETPROC)dlsym(RTLD_NEXT, "gegl_buffer_set");
  const double dStart = s_bInRows ? Now() : 0;
  pfnSet(pBuffer, pRect, nLevel, pFormat, pSource, nRowstride);
  if (s_bInRows) s_dGimpInRows += Now() - dStart;
}

/* The process's peak resident memory in KiB, from /proc. */
static long PeakKiB(void) {
  long nKiB = -1;
  char szLine[256];
  FILE* pStatus = fopen("/proc/self/status", "r");
  if (pStatus == NULL) return -1;
  while (fgets(szLine, sizeof szLine, pStatus) != NULL) {
    if (strncmp(szLine, "VmHWM:", 6) == 0) sscanf(szLine + 6, "%ld", &nKiB);
  }
  fclose(pStatus);
  return nKiB;
}

__attribute__((destructor)) static void Report(void) {
  if (s_dImport == 0) return;
  fprintf(stderr, "ct-timing: host %.3f plug-in %.3f gimp-in-rows %.3f peak-kib %ld\n",
          s_dImport - s_dRows, s_dRows - s_dGimpInRows, s_dGimpInRows, PeakKiB());
}
