#include "plugins/gimp/ct_load.h"

#include <string.h>

#include "plugins/gimp/ct_feedback.h"

#define CT_MAX_LAYERS 4
#define CT_BAND_ROWS 128  /* rows gathered before they go to GIMP: whole tiles */

/* Where delivered rows go: bands of rows, each flushed into its layer's
 * buffer once the band's last row has arrived. Separations fill one band per
 * ink (its plate in the ink's tint), the layers take those of the inks
 * present; otherwise band 0 is the one layer's. */
typedef struct LOADTARGET {
  int32_t nWidth;
  int32_t nHeight;
  int nLayers;
  gboolean bSeparations;           /* 32-bit ink rows split into tinted layers */
  int anInk[CT_MAX_LAYERS];        /* each layer's band */
  GeglBuffer* apBuffer[CT_MAX_LAYERS];
  guchar* apBand[CT_MAX_LAYERS];
  const Babl* pFormat;
  gsize cbBandRow;                 /* bytes of one row in a band */
  /* Image row of the band's first row; FlushBand moves it on. */
  int32_t nBandTop;
  int32_t nBandRows;
} LOADTARGET;

/* Writes the same rows of each layer, then moves the band on, after which StoreRow refuses rows
   above the new top. */
static void FlushBand(LOADTARGET* pTarget, int32_t nRows) {
  const GeglRectangle rcBand = {0, pTarget->nBandTop, pTarget->nWidth, nRows};
  for (int i = 0; i < pTarget->nLayers; ++i) {
    /* With only cyan and black present, anInk begins {0, 3}, so layer 1 takes band 3. */
    gegl_buffer_set(pTarget->apBuffer[i], &rcBand, 0, pTarget->pFormat,
                    pTarget->apBand[pTarget->anInk[i]], (gint)pTarget->cbBandRow);
  }
  pTarget->nBandTop += nRows;
}

/* Ink pixels into four RGB rows, each plate in its ink's tint: cyan takes
 * red away, magenta green, yellow blue, black all three, each 255 minus the
 * ink where it takes. Burnt onto each other (a + b - 255, at least 0) they
 * give the filter's own RGB, 255 minus the inks' sum. */
static void SplitInk(guchar* restrict pCyan, guchar* restrict pMagenta, guchar* restrict pYellow,
                     guchar* restrict pBlack, const uint8_t* restrict pInk, int32_t nWidth) {
  for (int32_t x = 0; x < nWidth; ++x) {
    pCyan[3 * x] = (guchar)(255 - pInk[4 * x]);
    pCyan[3 * x + 1] = pCyan[3 * x + 2] = 255;
    pMagenta[3 * x + 1] = (guchar)(255 - pInk[4 * x + 1]);
    pMagenta[3 * x] = pMagenta[3 * x + 2] = 255;
    pYellow[3 * x + 2] = (guchar)(255 - pInk[4 * x + 2]);
    pYellow[3 * x] = pYellow[3 * x + 1] = 255;
    pBlack[3 * x] = pBlack[3 * x + 1] = pBlack[3 * x + 2] = (guchar)(255 - pInk[4 * x + 3]);
  }
}

/* A CTHOST_ROWPROC: rows come top first, each once. */
static int StoreRow(void* pUser, int32_t nRow, const uint8_t* pPixels, int32_t nWidth) {
  LOADTARGET* pTarget = (LOADTARGET*)pUser;
  /* A row outside the current band has no place in the buffers; refusing it keeps the offset below
     within them. */
  if (nWidth != pTarget->nWidth || nRow < pTarget->nBandTop ||
      nRow >= pTarget->nBandTop + pTarget->nBandRows || nRow >= pTarget->nHeight) {
    return 0;
  }
  const gsize cbOffset = (gsize)(nRow - pTarget->nBandTop) * pTarget->cbBandRow;
  if (pTarget->bSeparations) {
    guchar* const* apBand = pTarget->apBand;
    SplitInk(apBand[0] + cbOffset, apBand[1] + cbOffset, apBand[2] + cbOffset, apBand[3] + cbOffset,
             pPixels, nWidth);
  } else {
    memcpy(pTarget->apBand[0] + cbOffset, pPixels, pTarget->cbBandRow);
  }
  const int32_t nBandEnd = pTarget->nBandTop + pTarget->nBandRows;
  /* The last band may be short: with 300 rows and bands of 128, flushes come at rows 127, 255 and
     299, the last of 44 rows. */
  if (nRow == nBandEnd - 1 || nRow == pTarget->nHeight - 1) {
    FlushBand(pTarget, nRow + 1 - pTarget->nBandTop);
  }
  return 1;
}

/* In the order of the mask's bits and of SplitInk's bands. */
static const char* const kapszInkNames[CT_MAX_LAYERS] = {"Cyan", "Magenta", "Yellow", "Black"};

/* The image and its layers, their buffers and bands; FALSE when memory is short. */
static gboolean CreateLayers(gint32 nImage, const CTHOST_INFO* pInfo, int nDepth,
                             LOADTARGET* pTarget) {
  const int nMask = (pInfo->nSeparationMask & 15) != 0 ? (pInfo->nSeparationMask & 15) : 15;
  pTarget->bSeparations = nDepth == 32;
  const gboolean bRgb = nDepth == 24 || pTarget->bSeparations;
  pTarget->pFormat = babl_format(bRgb ? "R'G'B' u8" : "Y' u8");
  pTarget->cbBandRow = (gsize)pInfo->nWidth * (bRgb ? 3 : 1);
  if (pTarget->bSeparations) {
    for (int nInk = 0; nInk < CT_MAX_LAYERS; ++nInk) {
      if ((nMask & (1 << nInk)) != 0) pTarget->anInk[pTarget->nLayers++] = nInk;
    }
  } else {
    pTarget->nLayers = 1;
  }
  for (int i = 0; i < pTarget->nLayers; ++i) {
    const gchar* pszName = pTarget->bSeparations ? kapszInkNames[pTarget->anInk[i]] : "Background";
    /* Plates burnt onto the lowest one, on the stored values themselves (the
     * perceptual space, not linear light), flatten to the filter's RGB. */
    const gboolean bBurnt = i + 1 < pTarget->nLayers;
    const gint32 nLayer = gimp_layer_new(nImage, pszName, pInfo->nWidth, pInfo->nHeight,
                                         bRgb ? GIMP_RGB_IMAGE : GIMP_GRAY_IMAGE, 100,
                                         bBurnt ? GIMP_LAYER_MODE_LINEAR_BURN : GIMP_LAYER_MODE_NORMAL);
    if (nLayer == -1 || !gimp_image_insert_layer(nImage, nLayer, 0, i)) return FALSE;
    if (bBurnt) {
      gimp_layer_set_blend_space(nLayer, GIMP_LAYER_COLOR_SPACE_RGB_PERCEPTUAL);
      gimp_layer_set_composite_space(nLayer, GIMP_LAYER_COLOR_SPACE_RGB_PERCEPTUAL);
    }
    pTarget->apBuffer[i] = gimp_drawable_get_buffer(nLayer);
    if (pTarget->apBuffer[i] == NULL) return FALSE;
  }
  for (int nBand = 0; nBand < (pTarget->bSeparations ? CT_MAX_LAYERS : 1); ++nBand) {
    pTarget->apBand[nBand] = g_try_malloc_n((gsize)pTarget->nBandRows, pTarget->cbBandRow);
    if (pTarget->apBand[nBand] == NULL) return FALSE;
  }
  return TRUE;
}

/* Also works on a target CreateLayers left half done, as the pointers it did not set are null. */
static void ReleaseTarget(LOADTARGET* pTarget) {
  for (int i = 0; i < CT_MAX_LAYERS; ++i) {
    if (pTarget->apBuffer[i] != NULL) g_object_unref(pTarget->apBuffer[i]);  /* sends the tiles */
    g_free(pTarget->apBand[i]);
  }
}

/* What the image keeps of the header: resolution, unit and name. */
static void DescribeImage(gint32 nImage, const gchar* pszPath, const CTHOST_INFO* pInfo) {
  gimp_image_set_filename(nImage, pszPath);
  const double dX = pInfo->dXPixelsPerInch;
  const double dY = pInfo->dYPixelsPerInch;
  /* Both values must be in GIMP's range, or the new image keeps the resolution it was made with. */
  if (dX >= GIMP_MIN_RESOLUTION && dX <= GIMP_MAX_RESOLUTION && dY >= GIMP_MIN_RESOLUTION &&
      dY <= GIMP_MAX_RESOLUTION) {
    gimp_image_set_resolution(nImage, dX, dY);
  }
  if (pInfo->nUnits == CTHOST_UNITS_MM) gimp_image_set_unit(nImage, GIMP_UNIT_MM);
  if (pInfo->nUnits == CTHOST_UNITS_INCH) gimp_image_set_unit(nImage, GIMP_UNIT_INCH);
  if (pInfo->szName[0] != '\0') {
    /* Stored without the terminating zero; ChooseHeaderName in the exporter reads it back. A
       persistent parasite is saved with the image in XCF. */
    GimpParasite* pParasite = gimp_parasite_new(CT_NAME_PARASITE, GIMP_PARASITE_PERSISTENT,
                                                (guint32)strlen(pInfo->szName), pInfo->szName);
    gimp_image_attach_parasite(nImage, pParasite);
    gimp_parasite_free(pParasite);
  }
}

static gint32 LoadOpenFile(CTHOST* pHost, const gchar* pszPath, gboolean bSeparations, gboolean bManaged,
                           GError** ppError) {
  CTHOST_INFO info;
  if (CtHostGetInfo(pHost, &info) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
    return -1;
  }
  if (info.nWidth > GIMP_MAX_IMAGE_SIZE || info.nHeight > GIMP_MAX_IMAGE_SIZE) {
    SetCtPlugInError(ppError, "the image is larger than GIMP can hold");
    return -1;
  }
  const gboolean bGrey = info.nDepth == 8;
  CTHOST_IMPORT request;
  memset(&request, 0, sizeof request);
  request.nDepth = bGrey ? 8 : bSeparations ? 32 : 24;
  request.nOrder = CTHOST_ORDER_TOP_FIRST;
  request.nBandRows = MIN(CT_BAND_ROWS, info.nHeight);

  const gint32 nImage = gimp_image_new_with_precision(
      info.nWidth, info.nHeight, bGrey ? GIMP_GRAY : GIMP_RGB, GIMP_PRECISION_U8_GAMMA);
  if (nImage == -1) {
    SetCtPlugInError(ppError, "GIMP cannot create an image of this size");
    return -1;
  }
  LOADTARGET target;
  memset(&target, 0, sizeof target);
  target.nWidth = info.nWidth;
  target.nHeight = info.nHeight;
  target.nBandRows = request.nBandRows;
  gboolean bLoaded = CreateLayers(nImage, &info, request.nDepth, &target);
  if (!bLoaded) {
    SetCtPlugInError(ppError, "out of memory");
  } else if (CtHostImport(pHost, &request, StoreRow, &target) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
    bLoaded = FALSE;
  }
  ReleaseTarget(&target);
  if (!bLoaded) {
    gimp_image_delete(nImage);
    return -1;
  }
  DescribeImage(nImage, pszPath, &info);
  if (request.nDepth == 32) {
    /* Which inks the layers hold and the file's own resolution, so an export
     * can write them back as they were. */
    CTSEPARATIONSPARASITE kept;
    kept.byMask = (guint8)(info.nSeparationMask & 15);
    kept.anResolution[0] = info.nXResolution;
    kept.anResolution[1] = info.nYResolution;
    GimpParasite* pParasite = gimp_parasite_new(CT_SEPARATIONS_PARASITE, GIMP_PARASITE_PERSISTENT, sizeof kept, &kept);
    gimp_image_attach_parasite(nImage, pParasite);
    gimp_parasite_free(pParasite);
  }
  if (bManaged && request.nDepth == 24) {
    GimpColorProfile* pProfile = CtColourProfile(pHost, CTHOST_PROFILE_RGB);
    if (pProfile != NULL) {
      gimp_image_set_color_profile(nImage, pProfile);
      g_object_unref(pProfile);
    }
  }
  return nImage;
}

gint32 LoadCtImage(const gchar* pszPath, gboolean bSeparations, const CTCOLOUR* pColour, GError** ppError) {
  gimp_progress_init_printf("Opening '%s'", gimp_filename_to_utf8(pszPath));
  CTHOST* pHost = CtHostCreate(NULL);
  if (pHost == NULL) {
    SetCtHostError(ppError, NULL);
    return -1;
  }
  int nShown = -1;
  CtHostSetProgress(pHost, ReportCtProgress, &nShown);
  gint32 nImage = -1;
  if (!ApplyCtColour(pHost, pColour, ppError)) {
    /* the sentence names the profile */
  } else if (CtHostOpenPath(pHost, pszPath) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
  } else {
    nImage = LoadOpenFile(pHost, pszPath, bSeparations, CtColourManaged(pColour), ppError);
  }
  CtHostDestroy(pHost);
  if (nImage != -1) gimp_progress_update(1.0);
  return nImage;
}

/* The largest size within nSize both ways with the image's aspect. */
static void FitThumbnail(int32_t nWidth, int32_t nHeight, gint nSize, int32_t* pnWidth, int32_t* pnHeight) {
  if (nWidth <= nSize && nHeight <= nSize) {
    *pnWidth = nWidth;
    *pnHeight = nHeight;
  } else if (nWidth >= nHeight) {
    *pnWidth = nSize;
    *pnHeight = MAX(1, (int32_t)((gint64)nHeight * nSize / nWidth));
  } else {
    *pnHeight = nSize;
    *pnWidth = MAX(1, (int32_t)((gint64)nWidth * nSize / nHeight));
  }
}

gint32 LoadCtThumbnail(const gchar* pszPath, gint nSize, gint* pnWidth, gint* pnHeight, GError** ppError) {
  CTHOST* pHost = CtHostCreate(NULL);
  if (pHost == NULL) {
    SetCtHostError(ppError, NULL);
    return -1;
  }
  gint32 nImage = -1;
  CTHOST_INFO info;
  if (CtHostOpenPath(pHost, pszPath) != CTHOST_OK || CtHostGetInfo(pHost, &info) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
    CtHostDestroy(pHost);
    return -1;
  }
  CTHOST_IMPORT request;
  memset(&request, 0, sizeof request);
  request.nDepth = info.nDepth == 8 ? 8 : 24;
  request.nOrder = CTHOST_ORDER_TOP_FIRST;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  FitThumbnail(info.nWidth, info.nHeight, MAX(1, nSize), &nWidth, &nHeight);
  if (nWidth != info.nWidth || nHeight != info.nHeight) {
    request.nScaleWidth = nWidth;
    request.nScaleHeight = nHeight;
    CtHostSetScaleFilter(pHost, CTHOST_SCALE_BOX);  /* the average of what each pixel covers */
  }
  request.nBandRows = MIN(CT_BAND_ROWS, nHeight);
  nImage = gimp_image_new_with_precision(nWidth, nHeight, request.nDepth == 24 ? GIMP_RGB : GIMP_GRAY,
                                         GIMP_PRECISION_U8_GAMMA);
  LOADTARGET target;
  memset(&target, 0, sizeof target);
  target.nWidth = nWidth;
  target.nHeight = nHeight;
  target.nBandRows = request.nBandRows;
  CTHOST_INFO scaled = info;
  scaled.nWidth = nWidth;
  scaled.nHeight = nHeight;
  gboolean bLoaded = nImage != -1 && CreateLayers(nImage, &scaled, request.nDepth, &target);
  if (!bLoaded) {
    SetCtPlugInError(ppError, "out of memory");
  } else if (CtHostImport(pHost, &request, StoreRow, &target) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
    bLoaded = FALSE;
  }
  ReleaseTarget(&target);
  CtHostDestroy(pHost);
  if (!bLoaded) {
    if (nImage != -1) gimp_image_delete(nImage);
    return -1;
  }
  *pnWidth = info.nWidth;
  *pnHeight = info.nHeight;
  return nImage;
}
