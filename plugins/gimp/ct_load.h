/* Loading a CT file into a new GIMP image. */
#ifndef CT_LOAD_H
#define CT_LOAD_H

#include <libgimp/gimp.h>

#include "plugins/gimp/ct_colour.h"

/* The image parasite that keeps the header's name for a later export. */
#define CT_NAME_PARASITE "ct-name"

/* A colour file becomes an RGB image (the filter's 24-bit rows) or, with
 * bSeparations, a grey image of one layer per separation present, each
 * showing its ink as darkness; a grey file becomes a grey image. The image
 * carries the file's resolution and unit. With a CMYK profile in pColour, an
 * RGB image comes through the profiles and has its RGB profile attached.
 * -1 on failure, with ppError set. */
gint32 LoadCtImage(const gchar* pszPath, gboolean bSeparations, const CTCOLOUR* pColour, GError** ppError);

#endif
