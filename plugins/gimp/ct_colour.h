/* The colour conversion the plug-in's arguments ask for: the press's CMYK
 * profile and the RGB one (paths), the intent and black-point compensation. */
#ifndef CT_COLOUR_H
#define CT_COLOUR_H

#include <libgimp/gimp.h>

#include "cthost/cthost.h"

typedef struct CTCOLOUR {
  const gchar* pszCmykProfile; /* null or empty: no conversion */
  const gchar* pszRgbProfile;  /* null or empty: the image's own on export, else sRGB */
  const gchar* pszIntent;      /* "perceptual", "relative" (null or empty), "saturation", "absolute" */
  gboolean bNoBlackPoint;
} CTCOLOUR;

gboolean CtColourManaged(const CTCOLOUR* pColour);

/* Sets the profiles, intent and black point on the handle; FALSE with
 * ppError set (the sentence names the profile). */
gboolean ApplyCtColour(CTHOST* pHost, const CTCOLOUR* pColour, GError** ppError);

/* The handle's profile of the role as GIMP's, for an image; null on failure. */
GimpColorProfile* CtColourProfile(CTHOST* pHost, int nRole);

#endif
