/*
 * Puts the colour arguments on a host handle and reads the handle's profiles back as GIMP objects.
 * A CMYK profile path is what turns conversion on: without one the handle is left alone and the
 * call still succeeds. The setters run in a chain that stops at the first failure, whose error is
 * then taken from the handle.
 */
#include "plugins/gimp/ct_colour.h"

#include <string.h>

#include "plugins/gimp/ct_feedback.h"

static gboolean Given(const gchar* pszText) { return pszText != NULL && pszText[0] != '\0'; }

gboolean CtColourManaged(const CTCOLOUR* pColour) { return Given(pColour->pszCmykProfile); }

gboolean ApplyCtColour(CTHOST* pHost, const CTCOLOUR* pColour, GError** ppError) {
  if (!CtColourManaged(pColour)) return TRUE;
  static const char* const kapszIntents[] = {"perceptual", "relative", "saturation", "absolute"};
  int nIntent = CTHOST_INTENT_RELATIVE;
  if (Given(pColour->pszIntent)) {
    nIntent = -1;
    for (int i = 0; i < 4; ++i) {
      /* The index is itself the intent code passed to the host, so the table's order must match
         those codes: "saturation" gives 2. */
      if (strcmp(pColour->pszIntent, kapszIntents[i]) == 0) nIntent = i;
    }
    if (nIntent < 0) {
      SetCtPlugInError(ppError, "the intent is none of perceptual, relative, saturation and absolute");
      return FALSE;
    }
  }
  if (CtHostSetProfilePath(pHost, CTHOST_PROFILE_CMYK, pColour->pszCmykProfile) != CTHOST_OK ||
      (Given(pColour->pszRgbProfile) &&
       CtHostSetProfilePath(pHost, CTHOST_PROFILE_RGB, pColour->pszRgbProfile) != CTHOST_OK) ||
      CtHostSetIntent(pHost, nIntent) != CTHOST_OK ||
      CtHostSetBlackPointCompensation(pHost, pColour->bNoBlackPoint ? 0 : 1) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
    return FALSE;
  }
  return TRUE;
}

GimpColorProfile* CtColourProfile(CTHOST* pHost, int nRole) {
  size_t cbProfile = 0;
  /* Without a buffer this call gets only the size; the second call fills a buffer of that size. */
  if (CtHostGetProfile(pHost, nRole, NULL, 0, &cbProfile) != CTHOST_OK || cbProfile == 0) return NULL;
  guint8* pProfile = g_try_malloc(cbProfile);
  GimpColorProfile* pGimpProfile = NULL;
  if (pProfile != NULL && CtHostGetProfile(pHost, nRole, pProfile, cbProfile, &cbProfile) == CTHOST_OK) {
    pGimpProfile = gimp_color_profile_new_from_icc_profile(pProfile, cbProfile, NULL);
  }
  g_free(pProfile);
  return pGimpProfile;
}
