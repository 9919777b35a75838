/*
 * Passes the host library's progress and failures on to GIMP, with both error setters ending in
 * the same G_FILE_ERROR_FAILED.
 */
#include "plugins/gimp/ct_feedback.h"

#include <libgimp/gimp.h>

int ReportCtProgress(void* pUser, int nPercent) {
  int* pnShown = (int*)pUser;
  if (nPercent != *pnShown) {  /* one message to GIMP per step, not per row */
    *pnShown = nPercent;
    gimp_progress_update(nPercent / 100.0);
  }
  return 1;
}

void SetCtHostError(GError** ppError, const CTHOST* pHost) {
  const char* pszSentence = pHost != NULL ? CtHostErrorMessage(pHost) : NULL;
  /* Callers pass a null handle when none could be created, hence the sentence about memory. */
  if (pszSentence == NULL || pszSentence[0] == '\0') pszSentence = CtHostDescribeError(CTHOST_ERR_NOMEM_HOST);
  SetCtPlugInError(ppError, pszSentence);
}

void SetCtPlugInError(GError** ppError, const char* pszSentence) {
  g_set_error_literal(ppError, G_FILE_ERROR, G_FILE_ERROR_FAILED, pszSentence);
}
