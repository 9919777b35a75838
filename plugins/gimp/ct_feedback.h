/* What GIMP hears from the host library while a file is loaded or exported:
 * its progress on GIMP's progress bar, its failures as GIMP errors. */
#ifndef CT_FEEDBACK_H
#define CT_FEEDBACK_H

#include <glib.h>

#include "cthost/cthost.h"

/* A CTHOST_PROGRESSPROC; pUser points to an int holding the last percent
 * shown (start it at -1). Never cancels: GIMP ends the plug-in instead. */
int ReportCtProgress(void* pUser, int nPercent);

/* The handle's failure as the host library's sentence. */
void SetCtHostError(GError** ppError, const CTHOST* pHost);
/* A failure of the plug-in's own, as one sentence. */
void SetCtPlugInError(GError** ppError, const char* pszSentence);

#endif
