/* file-ct: the GIMP 2.10 plug-in that loads and exports CT files through the
 * host library. This file registers the procedures (load, export, the Open
 * dialog's thumbnail) and hands their arguments, the dialogs' answers or the
 * last values to LoadCtImage, ExportCtImage and LoadCtThumbnail. */
#include <libgimp/gimp.h>
#include <string.h>

#include "cthost/cthost.h"
#include "plugins/gimp/ct_dialogs.h"
#include "plugins/gimp/ct_export.h"
#include "plugins/gimp/ct_load.h"

/* GIMP's magic pattern is text, "offset,string,mark", made of the library's mark. */
#define MAGIC_NUMBER(n) #n
/* The extra level lets n expand before MAGIC_NUMBER turns it into text; with # applied directly,
   the pattern would hold the letters CTHOST_MARK_OFFSET instead of the offset. */
#define MAGIC_TEXT(n) MAGIC_NUMBER(n)

/* Besides naming procedures, LOAD_PROC and EXPORT_PROC are the keys under which RunLoad and
   RunExport keep their last values. */
#define LOAD_PROC "file-ct-load"
#define EXPORT_PROC "file-ct-save"
#define THUMB_PROC "file-ct-load-thumb"

/* What a run remembers for the next (gimp_set_data), as GIMP's file plug-ins do. */
typedef struct CTLOADVALUES {
  gint32 bSeparations;
} CTLOADVALUES;
typedef struct CTEXPORTVALUES {
  /* Starts as TRUE in RunExport, so an image's inks are written back until a successful export has
     stored another answer. */
  gint32 bWriteInks;
} CTEXPORTVALUES;
#define CT_MIME_TYPE "image/x-scitex-ct"

static void Query(void);
static void Run(const gchar* pszName, gint nParams, const GimpParam* pParams, gint* pnReturn,
                GimpParam** ppReturn);

/* The slots are init, quit, query and run: GIMP calls Query to learn the procedures and Run to
   execute one. Nothing is needed at start or exit, so the first two stay NULL. */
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
  /* The strings are borrowed from pParams, so the result must not outlive the call's arguments. */
  CTCOLOUR colour = {NULL, NULL, NULL, FALSE};
  /* Each argument has its own count test, so a caller may stop after any of them. RunLoad passes
     nFirst 4: with 5 arguments pParams[4] becomes the CMYK profile, while the RGB profile and
     intent stay NULL and black-point compensation stays on. */
  if (nParams > nFirst) colour.pszCmykProfile = pParams[nFirst].data.d_string;
  if (nParams > nFirst + 1) colour.pszRgbProfile = pParams[nFirst + 1].data.d_string;
  if (nParams > nFirst + 2) colour.pszIntent = pParams[nFirst + 2].data.d_string;
  if (nParams > nFirst + 3) colour.bNoBlackPoint = pParams[nFirst + 3].data.d_int32 != 0;
  return colour;
}

static void Query(void) {
  /* RunLoad reads these by position: filename at 1, separations at 3, the four colour arguments
     from 4. An entry inserted in the middle would shift those indices and break existing callers. */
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
  /* RunExport's indices follow this order: image 1, filename 3, name 5, colour 6 to 9, inks 10,
     resolutions 11 and 12. The last three stand after COLOUR_ARGS, so new arguments belong at the
     end too. */
  static const GimpParamDef aExportArgs[] = {
      {GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
      {GIMP_PDB_IMAGE, "image", "The image to export, flattened over white"},
      {GIMP_PDB_DRAWABLE, "drawable", "Unused: the whole image is exported"},
      {GIMP_PDB_STRING, "filename", "The name of the file to export to"},
      {GIMP_PDB_STRING, "raw-filename", "The name entered"},
      {GIMP_PDB_STRING, "name",
       "The header's name; empty: the name the image was loaded with, else its file's base name"},
      COLOUR_ARGS,
      {GIMP_PDB_INT32, "inks",
       "An image loaded as separations: 1 (the default) writes its layers back as CMYK ink, 0 "
       "exports it flattened"},
      {GIMP_PDB_FLOAT, "x-resolution", "Pixels per inch across; 0: the image's"},
      {GIMP_PDB_FLOAT, "y-resolution", "Pixels per inch down; 0: the image's"},
  };
  /* There is no run mode here, so the filename is argument 0, unlike in the two other procedures. */
  static const GimpParamDef aThumbArgs[] = {
      {GIMP_PDB_STRING, "filename", "The name of the file to load"},
      {GIMP_PDB_INT32, "thumb-size", "The largest width or height the thumbnail may have"},
  };
  /* RunThumbnail fills these in the same order after the status, which makes four return values in
     all. */
  static const GimpParamDef aThumbReturns[] = {
      {GIMP_PDB_IMAGE, "image", "The thumbnail"},
      {GIMP_PDB_INT32, "image-width", "The width of the file's image"},
      {GIMP_PDB_INT32, "image-height", "The height of the file's image"},
  };

  gimp_install_procedure(LOAD_PROC, "Loads Scitex CT images",
                         "Loads a Scitex CT file: a colour file as an RGB image, a grey file as a "
                         "grey image, with its resolution. With 'separations' set, a colour file "
                         "becomes one grey layer per separation instead. With 'cmyk-profile', the "
                         "colours come through ICC profiles and the image gets its RGB profile.",
                         "ctfilter", "ctfilter", "2024", "Scitex CT image", NULL, GIMP_PLUGIN,
                         G_N_ELEMENTS(aLoadArgs), G_N_ELEMENTS(aLoadReturns), aLoadArgs,
                         aLoadReturns);
  gimp_install_procedure(THUMB_PROC, "Loads a thumbnail of a Scitex CT image",
                         "The image reduced to fit the size, each pixel the average of those it "
                         "covers, for the Open dialog's preview.",
                         "ctfilter", "ctfilter", "2024", NULL, NULL, GIMP_PLUGIN, G_N_ELEMENTS(aThumbArgs),
                         G_N_ELEMENTS(aThumbReturns), aThumbArgs, aThumbReturns);
  /* The handlers refer to procedures by name, so these calls must follow the installation of both
     LOAD_PROC and THUMB_PROC. */
  gimp_register_file_handler_mime(LOAD_PROC, CT_MIME_TYPE);
  gimp_register_thumbnail_loader(LOAD_PROC, THUMB_PROC);
  gimp_register_magic_load_handler(LOAD_PROC, "ct,sct", "", MAGIC_TEXT(CTHOST_MARK_OFFSET) ",string," CTHOST_MARK);

  /* The image types include those with alpha and indexed ones, so GIMP offers the export for them
     as well. No return values are declared: the caller gets the status alone. */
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
  /* Without an error *pnReturn keeps the 1 set by Run, and GIMP receives the bare status. */
  if (pError != NULL) {
    *pnReturn = 2;
    pReturn[1].type = GIMP_PDB_STRING;
    pReturn[1].data.d_string = pError->message;  /* the error lives as long as the process */
  }
}

/* True when the file opens as a colour file, the one kind the Open dialog asks about. */
static gboolean IsColourFile(const gchar* pszPath) {
  /* This handle serves the question alone; LoadCtImage opens the file again with its own. A file
     that cannot be opened gives FALSE, so no dialog appears and the load that follows reports the
     reason. */
  CTHOST* pHost = CtHostCreate(NULL);
  CTHOST_INFO info;
  /* The order matters: info is uninitialised until CtHostGetInfo succeeds, and nDepth is read
     after that test. */
  const gboolean bColour = pHost != NULL && CtHostOpenPath(pHost, pszPath) == CTHOST_OK &&
                           CtHostGetInfo(pHost, &info) == CTHOST_OK && info.nDepth == 32;
  CtHostDestroy(pHost);
  return bColour;
}

static void RunLoad(GimpRunMode nMode, gint nParams, const GimpParam* pParams, GimpParam* pReturn, gint* pnReturn) {
  /* FALSE stands when nothing has been stored yet, since gimp_get_data then leaves the struct as
     it is. */
  CTLOADVALUES values = {FALSE};
  gimp_get_data(LOAD_PROC, &values);
  const gchar* pszPath = pParams[1].data.d_string;
  if (nMode == GIMP_RUN_NONINTERACTIVE) {
    /* A script's call ignores the remembered value: with three arguments the result is FALSE,
       whatever the last load used. */
    values.bSeparations = nParams >= 4 && pParams[3].data.d_int32 != 0;
  } else if (nMode == GIMP_RUN_INTERACTIVE && IsColourFile(pszPath)) {
    /* The dialog works on a copy and a cancel returns before anything is stored, so the remembered
       answer survives it. A run with last values, or an interactive one on a grey file, skips the
       dialog and keeps the stored value. */
    gboolean bSeparations = values.bSeparations;
    if (!AskCtOpenSettings(&bSeparations)) {
      pReturn[0].data.d_status = GIMP_PDB_CANCEL;
      return;
    }
    values.bSeparations = bSeparations;
  }
  const CTCOLOUR colour = ColourArgs(nParams, pParams, 4);
  GError* pError = NULL;
  const gint32 nImage = LoadCtImage(pszPath, values.bSeparations, &colour, &pError);
  if (nImage == -1) {
    SetFailure(pReturn, pnReturn, pError);
    return;
  }
  /* Reached after a successful load in any run mode, so a script's choice also becomes the next
     dialog's starting value. */
  gimp_set_data(LOAD_PROC, &values, sizeof values);
  *pnReturn = 2;
  pReturn[1].type = GIMP_PDB_IMAGE;
  pReturn[1].data.d_image = nImage;
}

static void RunExport(GimpRunMode nMode, gint nParams, const GimpParam* pParams, GimpParam* pReturn,
                      gint* pnReturn) {
  CTEXPORTVALUES values = {TRUE};
  gimp_get_data(EXPORT_PROC, &values);
  const gint32 nImage = pParams[1].data.d_image;
  const gchar* pszPath = pParams[3].data.d_string;
  /* No name and zero resolutions leave both to the export's defaults; a run with last values goes
     out this way, with the remembered ink choice. */
  CTEXPORTSETTINGS settings = {NULL, 0, 0, values.bWriteInks};
  gchar* pszName = NULL;
  if (nMode == GIMP_RUN_NONINTERACTIVE) {
    settings.pszName = nParams >= 6 ? pParams[5].data.d_string : NULL;
    /* Inks are written unless argument 10 is present and 0, so callers that pass fewer than 11
       arguments get the declared default, not the remembered value. */
    settings.bWriteInks = nParams < 11 || pParams[10].data.d_int32 != 0;
    /* The resolutions are taken as a pair: with 12 arguments the one for x alone is ignored and
       both stay 0. */
    if (nParams >= 13) {
      settings.dXPerInch = pParams[11].data.d_float;
      settings.dYPerInch = pParams[12].data.d_float;
    }
  } else if (nMode == GIMP_RUN_INTERACTIVE) {
    /* This function owns pszName and frees it on cancel and at the end; settings.pszName merely
       borrows it. */
    pszName = ChooseHeaderName(nImage, NULL, pszPath);
    gimp_image_get_resolution(nImage, &settings.dXPerInch, &settings.dYPerInch);
    if (!AskCtExportSettings(IsCtSeparationsImage(nImage), &pszName, &settings)) {
      g_free(pszName);
      pReturn[0].data.d_status = GIMP_PDB_CANCEL;
      return;
    }
    /* Set after the dialog, which receives the address of pszName and may therefore leave a
       different pointer in it. */
    settings.pszName = pszName;
  }
  const CTCOLOUR colour = ColourArgs(nParams, pParams, 6);
  GError* pError = NULL;
  if (!ExportCtImage(pszPath, nImage, &settings, &colour, &pError)) {
    SetFailure(pReturn, pnReturn, pError);
  } else {
    /* Taken from settings, since the dialog or a script's argument may have changed it there. */
    values.bWriteInks = settings.bWriteInks;
    gimp_set_data(EXPORT_PROC, &values, sizeof values);
  }
  /* Still NULL unless the run was interactive, which g_free accepts. */
  g_free(pszName);
}

static void RunThumbnail(const GimpParam* pParams, GimpParam* pReturn, gint* pnReturn) {
  GError* pError = NULL;
  gint nWidth = 0;
  gint nHeight = 0;
  /* nWidth and nHeight receive the file's size, not the thumbnail's: for a 4000 by 2000 file and
     size 256 the image is 256 by 128, but 4000 and 2000 are returned. */
  const gint32 nImage = LoadCtThumbnail(pParams[0].data.d_string, pParams[1].data.d_int32, &nWidth, &nHeight, &pError);
  if (nImage == -1) {
    SetFailure(pReturn, pnReturn, pError);
    return;
  }
  *pnReturn = 4;
  pReturn[1].type = GIMP_PDB_IMAGE;
  pReturn[1].data.d_image = nImage;
  pReturn[2].type = GIMP_PDB_INT32;
  pReturn[2].data.d_int32 = nWidth;
  pReturn[3].type = GIMP_PDB_INT32;
  pReturn[3].data.d_int32 = nHeight;
}

static void Run(const gchar* pszName, gint nParams, const GimpParam* pParams, gint* pnReturn,
                GimpParam** ppReturn) {
  /* Static because GIMP reads the values after Run has returned. Four slots fit the longest
     answer, the thumbnail's status, image, width and height. */
  static GimpParam aReturn[4];
  *pnReturn = 1;
  *ppReturn = aReturn;
  aReturn[0].type = GIMP_PDB_STATUS;
  /* Success is assumed up front; the functions called below change the status when they fail or
     are cancelled. */
  aReturn[0].data.d_status = GIMP_PDB_SUCCESS;
  /* Must come before the calls below, since loading writes its pixels through GEGL buffers. */
  gegl_init(NULL, NULL);

  /* The minimum counts cover the arguments read without a further test, such as index 1 here and
     index 3 for an export. Optional ones are checked where they are read. */
  if (strcmp(pszName, LOAD_PROC) == 0 && nParams >= 3) {
    RunLoad((GimpRunMode)pParams[0].data.d_int32, nParams, pParams, aReturn, pnReturn);
  } else if (strcmp(pszName, EXPORT_PROC) == 0 && nParams >= 5) {
    RunExport((GimpRunMode)pParams[0].data.d_int32, nParams, pParams, aReturn, pnReturn);
  } else if (strcmp(pszName, THUMB_PROC) == 0 && nParams >= 2) {
    RunThumbnail(pParams, aReturn, pnReturn);
  } else {
    /* An unknown name and a call with too few arguments both end here. */
    aReturn[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  }
}
