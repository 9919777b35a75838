/* The Open and Export dialogs, shown when GIMP runs the plug-in
 * interactively; their settings are remembered as GIMP's own file plug-ins
 * remember theirs (gimp_set_data under the procedure's name). */
#ifndef CT_DIALOGS_H
#define CT_DIALOGS_H

#include <libgimp/gimp.h>

#include "plugins/gimp/ct_export.h"

/* Asks how to open a colour file: as an RGB image or as its separations.
 * FALSE when the user cancels. */
gboolean AskCtOpenSettings(gboolean* pbSeparations);

/* Asks for the header's name, the resolution and, for an image loaded as
 * separations, whether to write its inks back; pszName and the resolution
 * come filled with their defaults, the name is replaced by a new string the
 * caller frees. FALSE when the user cancels. */
gboolean AskCtExportSettings(gboolean bSeparationsImage, gchar** ppszName, CTEXPORTSETTINGS* pSettings);

#endif
