/* Exporting a GIMP image as a CT file. */
#ifndef CT_EXPORT_H
#define CT_EXPORT_H

#include <libgimp/gimp.h>

#include "plugins/gimp/ct_colour.h"

/* The image flattened over white (indexed images as RGB): an RGB image as a
 * 24-bit colour file, a grey one as 8-bit grey, with the image's resolution.
 * An image loaded as separations that keeps its plates is written back as
 * the CMYK ink they hold when pSettings->bWriteInks (and no profile is given).
 * The header's name is pSettings->pszName when it is not empty, else the name the
 * image was loaded with, else the base name of the image's file or, for an
 * image without one, of pszPath. With a CMYK profile in pColour, the image is
 * separated through it (a CMYK file) from the RGB profile given, else the
 * image's own, else sRGB. FALSE on failure, with ppError set. */
typedef struct CTEXPORTSETTINGS {
  const gchar* pszName;  /* the header's name; null or empty: as below */
  gdouble dXPerInch;     /* 0: the image's resolution */
  gdouble dYPerInch;
  gboolean bWriteInks;   /* an image loaded as separations: its plates written back as CMYK ink */
} CTEXPORTSETTINGS;

/* The name an export writes when none is given: the one the image was loaded
 * with, else its file's base name (or pszPath's); newly allocated, or null. */
gchar* ChooseHeaderName(gint32 nImage, const gchar* pszName, const gchar* pszPath);

/* True for an image loaded as separations. */
gboolean IsCtSeparationsImage(gint32 nImage);

gboolean ExportCtImage(const gchar* pszPath, gint32 nImage, const CTEXPORTSETTINGS* pSettings,
                       const CTCOLOUR* pColour, GError** ppError);

#endif
