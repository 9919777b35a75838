/* Exporting a GIMP image as a CT file. */
#ifndef CT_EXPORT_H
#define CT_EXPORT_H

#include <libgimp/gimp.h>

#include "plugins/gimp/ct_colour.h"

/* The image flattened over white (indexed images as RGB): an RGB image as a
 * 24-bit colour file, a grey one as 8-bit grey, with the image's resolution.
 * The header's name is pszName when it is not empty, else the name the
 * image was loaded with, else the base name of the image's file or, for an
 * image without one, of pszPath. With a CMYK profile in pColour, the image is
 * separated through it (a CMYK file) from the RGB profile given, else the
 * image's own, else sRGB. FALSE on failure, with ppError set. */
gboolean ExportCtImage(const gchar* pszPath, gint32 nImage, const gchar* pszName, const CTCOLOUR* pColour,
                       GError** ppError);

#endif
