/* Loading a CT file into a new GIMP image. */
#ifndef CT_LOAD_H
#define CT_LOAD_H

#include <libgimp/gimp.h>

#include "plugins/gimp/ct_colour.h"

/* The image parasite that keeps the header's name for a later export. */
#define CT_NAME_PARASITE "ct-name"
/* The image parasite of an image loaded as separations: the file's
 * separation mask and resolution (pixels per 1000 metres), so that an export
 * can write its inks back as they were. */
#define CT_SEPARATIONS_PARASITE "ct-separations"
typedef struct CTSEPARATIONSPARASITE {
  guint8 byMask;
  gint32 anResolution[2];
} CTSEPARATIONSPARASITE;

/* A colour file becomes an RGB image (the filter's 24-bit rows) or, with
 * bSeparations, an RGB image of one layer per separation present, each its
 * plate in the ink's tint (dark is full ink), burnt onto the lowest so that
 * the stack flattens to the filter's RGB; a grey file becomes a grey image. The image
 * carries the file's resolution and unit. With a CMYK profile in pColour, an
 * RGB image comes through the profiles and has its RGB profile attached.
 * -1 on failure, with ppError set. */
gint32 LoadCtImage(const gchar* pszPath, gboolean bSeparations, const CTCOLOUR* pColour, GError** ppError);

/* A thumbnail within nSize pixels both ways, the average of what each pixel
 * covers, as a new image (RGB, or grey for a grey file); the file's own size
 * into *pnWidth and *pnHeight. -1 on failure, with ppError set. */
gint32 LoadCtThumbnail(const gchar* pszPath, gint nSize, gint* pnWidth, gint* pnHeight, GError** ppError);

#endif
