#include "plugins/gimp/ct_export.h"

#include <string.h>

#include "plugins/gimp/ct_feedback.h"
#include "plugins/gimp/ct_load.h"

#define CT_BAND_ROWS 128  /* rows read from GIMP at once: whole tiles */

/* Rows fetched from the flattened layer a band at a time. */
typedef struct EXPORTSOURCE {
  GeglBuffer* pBuffer;
  const Babl* pFormat;
  int32_t nWidth;
  int32_t nHeight;
  gsize cbRow;
  guchar* pBand;
  int32_t nBandTop;
  int32_t nBandFilled;  /* rows of the band read so far; 0: none */
} EXPORTSOURCE;

/* A CTHOST_GETROWPROC: rows are asked for top first. */
static int FetchRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  EXPORTSOURCE* pSource = (EXPORTSOURCE*)pUser;
  if (nWidth != pSource->nWidth || nRow < 0 || nRow >= pSource->nHeight) return 0;
  if (nRow < pSource->nBandTop || nRow >= pSource->nBandTop + pSource->nBandFilled) {
    const int32_t nRows = MIN(CT_BAND_ROWS, pSource->nHeight - nRow);
    const GeglRectangle rcBand = {0, nRow, pSource->nWidth, nRows};
    gegl_buffer_get(pSource->pBuffer, &rcBand, 1.0, pSource->pFormat, pSource->pBand,
                    (gint)pSource->cbRow, GEGL_ABYSS_NONE);
    pSource->nBandTop = nRow;
    pSource->nBandFilled = nRows;
  }
  memcpy(pPixels, pSource->pBand + (gsize)(nRow - pSource->nBandTop) * pSource->cbRow,
         pSource->cbRow);
  return 1;
}

/* The header's name, newly allocated. */
static gchar* ChooseHeaderName(gint32 nImage, const gchar* pszName, const gchar* pszPath) {
  if (pszName != NULL && pszName[0] != '\0') return g_strdup(pszName);
  GimpParasite* pParasite = gimp_image_get_parasite(nImage, CT_NAME_PARASITE);
  if (pParasite != NULL) {
    const gchar* pData = gimp_parasite_data(pParasite);
    const gsize cbData = gimp_parasite_data_size(pParasite);
    gchar* pszKept = cbData > 0 ? g_strndup(pData, cbData) : NULL;
    gimp_parasite_free(pParasite);
    if (pszKept != NULL && pszKept[0] != '\0') return pszKept;
    g_free(pszKept);
  }
  gchar* pszImageFile = gimp_image_get_filename(nImage);
  gchar* pszBase = g_path_get_basename(pszImageFile != NULL ? pszImageFile : pszPath);
  g_free(pszImageFile);
  gchar* pszDot = strrchr(pszBase, '.');
  if (pszDot != NULL && pszDot != pszBase) *pszDot = '\0';
  gchar* pszUtf8 = g_filename_to_utf8(pszBase, -1, NULL, NULL, NULL);
  g_free(pszBase);
  return pszUtf8;  /* null when the file name is no text: no name */
}

/* A copy of the image as one opaque layer over white; -1 when it has none. */
static gint32 FlattenCopy(gint32 nImage, gint32* pnLayer) {
  const gint32 nCopy = gimp_image_duplicate(nImage);
  if (nCopy == -1) return -1;
  if (gimp_image_base_type(nCopy) == GIMP_INDEXED) gimp_image_convert_rgb(nCopy);
  GimpRGB white;
  gimp_rgb_set(&white, 1.0, 1.0, 1.0);
  gimp_context_push();
  gimp_context_set_background(&white);
  *pnLayer = gimp_image_flatten(nCopy);
  gimp_context_pop();
  if (*pnLayer == -1) {
    gimp_image_delete(nCopy);
    return -1;
  }
  return nCopy;
}

static gboolean ExportFlattened(CTHOST* pHost, const gchar* pszPath, gint32 nImage, gint32 nCopy,
                                gint32 nLayer, const gchar* pszName, GError** ppError) {
  const gboolean bRgb = gimp_image_base_type(nCopy) == GIMP_RGB;
  gdouble dXPerInch = 0;
  gdouble dYPerInch = 0;
  gimp_image_get_resolution(nImage, &dXPerInch, &dYPerInch);
  CTHOST_EXPORT request;
  memset(&request, 0, sizeof request);
  request.nWidth = gimp_drawable_width(nLayer);
  request.nHeight = gimp_drawable_height(nLayer);
  request.nDepth = bRgb ? 24 : 8;
  if (CtHostResolutionFromPerInch(dXPerInch, &request.nXResolution) != CTHOST_OK ||
      CtHostResolutionFromPerInch(dYPerInch, &request.nYResolution) != CTHOST_OK) {
    SetCtPlugInError(ppError, CtHostDescribeError(CTHOST_ERR_RESOLUTION));
    return FALSE;
  }
  gchar* pszHeaderName = ChooseHeaderName(nImage, pszName, pszPath);
  request.pszName = pszHeaderName;

  EXPORTSOURCE source;
  memset(&source, 0, sizeof source);
  source.nWidth = request.nWidth;
  source.nHeight = request.nHeight;
  source.pFormat = babl_format(bRgb ? "R'G'B' u8" : "Y' u8");
  source.cbRow = (gsize)request.nWidth * (bRgb ? 3 : 1);
  source.pBand = g_try_malloc_n(CT_BAND_ROWS, source.cbRow);
  source.pBuffer = gimp_drawable_get_buffer(nLayer);
  gboolean bExported = FALSE;
  if (source.pBand == NULL || source.pBuffer == NULL) {
    SetCtPlugInError(ppError, "out of memory");
  } else if (CtHostExportPath(pHost, &request, FetchRow, &source, pszPath, 1) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);  /* GIMP asked before replacing a file */
  } else {
    bExported = TRUE;
  }
  if (source.pBuffer != NULL) g_object_unref(source.pBuffer);
  g_free(source.pBand);
  g_free(pszHeaderName);
  return bExported;
}

/* The image's own profile for its rows, unless the arguments name one. */
static gboolean UseImageProfile(CTHOST* pHost, gint32 nCopy, const CTCOLOUR* pColour, GError** ppError) {
  const gboolean bRgb = gimp_image_base_type(nCopy) == GIMP_RGB;
  if (!CtColourManaged(pColour) || (bRgb && pColour->pszRgbProfile != NULL && pColour->pszRgbProfile[0] != '\0')) {
    return TRUE;
  }
  GimpColorProfile* pProfile = gimp_image_get_color_profile(nCopy);
  if (pProfile == NULL) return TRUE;
  gsize cbProfile = 0;
  const guint8* pBytes = gimp_color_profile_get_icc_profile(pProfile, &cbProfile);
  const int nCode = CtHostSetProfileMemory(pHost, bRgb ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_GREY, pBytes, cbProfile);
  g_object_unref(pProfile);
  if (nCode != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
    return FALSE;
  }
  return TRUE;
}

gboolean ExportCtImage(const gchar* pszPath, gint32 nImage, const gchar* pszName, const CTCOLOUR* pColour,
                       GError** ppError) {
  gimp_progress_init_printf("Exporting '%s'", gimp_filename_to_utf8(pszPath));
  gint32 nLayer = -1;
  const gint32 nCopy = FlattenCopy(nImage, &nLayer);
  if (nCopy == -1) {
    SetCtPlugInError(ppError, "the image has no visible layer to export");
    return FALSE;
  }
  CTHOST* pHost = CtHostCreate(NULL);
  int nShown = -1;
  gboolean bExported = FALSE;
  if (pHost == NULL) {
    SetCtHostError(ppError, NULL);
  } else {
    CtHostSetProgress(pHost, ReportCtProgress, &nShown);
    bExported = ApplyCtColour(pHost, pColour, ppError) && UseImageProfile(pHost, nCopy, pColour, ppError) &&
                ExportFlattened(pHost, pszPath, nImage, nCopy, nLayer, pszName, ppError);
    CtHostDestroy(pHost);
  }
  gimp_image_delete(nCopy);
  if (bExported) gimp_progress_update(1.0);
  return bExported;
}
