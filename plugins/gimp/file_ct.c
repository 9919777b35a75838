/* file-ct: the GIMP 2.10 plug-in that loads and exports CT files through the
 * host library. This file registers the two procedures and hands their
 * arguments to LoadCtImage and ExportCtImage. */
#include <libgimp/gimp.h>
#include <string.h>

#include "cthost/cthost.h"
#include "plugins/gimp/ct_export.h"
#include "plugins/gimp/ct_load.h"

/* GIMP's magic pattern is text, "offset,string,mark", made of the library's mark. */
#define MAGIC_NUMBER(n) #n
#define MAGIC_TEXT(n) MAGIC_NUMBER(n)

#define LOAD_PROC "file-ct-load"
#define EXPORT_PROC "file-ct-save"
#define CT_MIME_TYPE "image/x-scitex-ct"

static void Query(void);
static void Run(const gchar* pszName, gint nParams, const GimpParam* pParams, gint* pnReturn,
                GimpParam** ppReturn);

const GimpPlugInInfo PLUG_IN_INFO = {NULL, NULL, Query, Run};

MAIN()

/* The optional colour arguments of both procedures, last so that callers of
 * the earlier ones are unchanged. */
#define COLOUR_ARGS                                                                                   \
  {GIMP_PDB_STRING, "cmyk-profile",                                                                   \
   "The ICC profile of the press the file is separated for; empty: no colour conversion (the "        \
   "filter's own colours)"},                                                                          \
      {GIMP_PDB_STRING, "rgb-profile",                                                                \
       "The RGB ICC profile; empty: on export the image's own, else sRGB"},                           \
      {GIMP_PDB_STRING, "intent", "perceptual, relative (empty: the default), saturation or absolute"}, \
  {                                                                                                   \
    GIMP_PDB_INT32, "no-bpc", "1: no black-point compensation"                                        \
  }

/* The colour arguments from nFirst on, those not given left empty. */
static CTCOLOUR ColourArgs(gint nParams, const GimpParam* pParams, gint nFirst) {
  CTCOLOUR colour = {NULL, NULL, NULL, FALSE};
  if (nParams > nFirst) colour.pszCmykProfile = pParams[nFirst].data.d_string;
  if (nParams > nFirst + 1) colour.pszRgbProfile = pParams[nFirst + 1].data.d_string;
  if (nParams > nFirst + 2) colour.pszIntent = pParams[nFirst + 2].data.d_string;
  if (nParams > nFirst + 3) colour.bNoBlackPoint = pParams[nFirst + 3].data.d_int32 != 0;
  return colour;
}

static void Query(void) {
  static const GimpParamDef aLoadArgs[] = {
      {GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
      {GIMP_PDB_STRING, "filename", "The name of the file to load"},
      {GIMP_PDB_STRING, "raw-filename", "The name entered"},
      {GIMP_PDB_INT32, "separations",
       "0: a colour file as an RGB image; 1: its separations as grey layers of ink "
       "(cyan, magenta, yellow, black; dark is full ink)"},
      COLOUR_ARGS,
  };
  static const GimpParamDef aLoadReturns[] = {
      {GIMP_PDB_IMAGE, "image", "The loaded image"},
  };
  static const GimpParamDef aExportArgs[] = {
      {GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
      {GIMP_PDB_IMAGE, "image", "The image to export, flattened over white"},
      {GIMP_PDB_DRAWABLE, "drawable", "Unused: the whole image is exported"},
      {GIMP_PDB_STRING, "filename", "The name of the file to export to"},
      {GIMP_PDB_STRING, "raw-filename", "The name entered"},
      {GIMP_PDB_STRING, "name",
       "The header's name; empty: the name the image was loaded with, else its file's base name"},
      COLOUR_ARGS,
  };

  gimp_install_procedure(LOAD_PROC, "Loads Scitex CT images",
                         "Loads a Scitex CT file: a colour file as an RGB image, a grey file as a "
                         "grey image, with its resolution. With 'separations' set, a colour file "
                         "becomes one grey layer per separation instead. With 'cmyk-profile', the "
                         "colours come through ICC profiles and the image gets its RGB profile.",
                         "ctfilter", "ctfilter", "2024", "Scitex CT image", NULL, GIMP_PLUGIN,
                         G_N_ELEMENTS(aLoadArgs), G_N_ELEMENTS(aLoadReturns), aLoadArgs,
                         aLoadReturns);
  gimp_register_file_handler_mime(LOAD_PROC, CT_MIME_TYPE);
  gimp_register_magic_load_handler(LOAD_PROC, "ct,sct", "", MAGIC_TEXT(CTHOST_MARK_OFFSET) ",string," CTHOST_MARK);

  gimp_install_procedure(EXPORT_PROC, "Exports Scitex CT images",
                         "Exports the image, flattened over white, as a Scitex CT file: an RGB "
                         "image as colour, a grey image as grey, with the image's resolution. With "
                         "'cmyk-profile', the image is separated through ICC profiles.",
                         "ctfilter", "ctfilter", "2024", "Scitex CT image", "RGB*, GRAY*, INDEXED*",
                         GIMP_PLUGIN, G_N_ELEMENTS(aExportArgs), 0, aExportArgs, NULL);
  gimp_register_file_handler_mime(EXPORT_PROC, CT_MIME_TYPE);
  gimp_register_save_handler(EXPORT_PROC, "ct,sct", "");
}

/* A failure: the status and, for GIMP to show, the message. */
static void SetFailure(GimpParam* pReturn, gint* pnReturn, GError* pError) {
  pReturn[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
  if (pError != NULL) {
    *pnReturn = 2;
    pReturn[1].type = GIMP_PDB_STRING;
    pReturn[1].data.d_string = pError->message;  /* the error lives as long as the process */
  }
}

static void Run(const gchar* pszName, gint nParams, const GimpParam* pParams, gint* pnReturn,
                GimpParam** ppReturn) {
  static GimpParam aReturn[2];
  GError* pError = NULL;

  *pnReturn = 1;
  *ppReturn = aReturn;
  aReturn[0].type = GIMP_PDB_STATUS;
  aReturn[0].data.d_status = GIMP_PDB_SUCCESS;
  gegl_init(NULL, NULL);

  if (strcmp(pszName, LOAD_PROC) == 0 && nParams >= 3) {
    const gboolean bSeparations = nParams >= 4 && pParams[3].data.d_int32 != 0;
    const CTCOLOUR colour = ColourArgs(nParams, pParams, 4);
    const gint32 nImage = LoadCtImage(pParams[1].data.d_string, bSeparations, &colour, &pError);
    if (nImage == -1) {
      SetFailure(aReturn, pnReturn, pError);
      return;
    }
    *pnReturn = 2;
    aReturn[1].type = GIMP_PDB_IMAGE;
    aReturn[1].data.d_image = nImage;
  } else if (strcmp(pszName, EXPORT_PROC) == 0 && nParams >= 5) {
    const gchar* pszHeaderName = nParams >= 6 ? pParams[5].data.d_string : NULL;
    const CTCOLOUR colour = ColourArgs(nParams, pParams, 6);
    if (!ExportCtImage(pParams[3].data.d_string, pParams[1].data.d_image, pszHeaderName, &colour, &pError)) {
      SetFailure(aReturn, pnReturn, pError);
    }
  } else {
    aReturn[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  }
}
