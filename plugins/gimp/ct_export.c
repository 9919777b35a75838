/*
 * Writes a GIMP image to a CT file by one of two routes, both ending in CtHostExportPath, which
 * gets its rows through a callback. When inks are wanted, no CMYK profile is given and FindPlates
 * succeeds, up to four plate layers are recombined into CMYK rows. Otherwise a flattened copy is
 * exported as RGB or grey, after the colour settings are put on the handle. Both callbacks read
 * through BANDEDLAYER, which holds one band of rows per layer, and the buffers or the copy are
 * released once the handle is destroyed.
 */
#include "plugins/gimp/ct_export.h"

#include <string.h>

#include "plugins/gimp/ct_feedback.h"
#include "plugins/gimp/ct_load.h"

#define CT_BAND_ROWS 128  /* rows read from GIMP at once: whole tiles */

/* A layer's rows read from GIMP a band at a time, in the format asked for. */
typedef struct BANDEDLAYER {
  GeglBuffer* pBuffer;  /* null: no layer */
  const Babl* pFormat;
  int32_t nWidth;
  int32_t nHeight;
  gsize cbRow;
  guchar* pBand;
  int32_t nBandTop;
  int32_t nBandFilled;  /* rows of the band read so far; 0: none */
} BANDEDLAYER;

/* Row nRow (0 to nHeight - 1) of the layer, its band read when it is not in. */
static const guchar* BandedRow(BANDEDLAYER* pLayer, int32_t nRow) {
  /* A zeroed layer has nBandFilled 0, so the first request reads. A band starts at the row asked
     for, which suits rising rows: with 300 rows, reads happen at rows 0, 128 and 256, the last for
     44 rows. Rows asked for from the bottom up would cost a read each. */
  if (nRow < pLayer->nBandTop || nRow >= pLayer->nBandTop + pLayer->nBandFilled) {
    const int32_t nRows = MIN(CT_BAND_ROWS, pLayer->nHeight - nRow);
    const GeglRectangle rcBand = {0, nRow, pLayer->nWidth, nRows};
    gegl_buffer_get(pLayer->pBuffer, &rcBand, 1.0, pLayer->pFormat, pLayer->pBand, (gint)pLayer->cbRow,
                    GEGL_ABYSS_NONE);
    pLayer->nBandTop = nRow;
    pLayer->nBandFilled = nRows;
  }
  /* The pointer holds only until the next call for this layer, which may refill the band. */
  return pLayer->pBand + (gsize)(nRow - pLayer->nBandTop) * pLayer->cbRow;
}

/* Gives the layer its band; FALSE when memory is short. */
static gboolean HoldBand(BANDEDLAYER* pLayer, const Babl* pFormat, int32_t nWidth, int32_t nHeight, gsize cbPixel) {
  pLayer->pFormat = pFormat;
  pLayer->nWidth = nWidth;
  pLayer->nHeight = nHeight;
  pLayer->cbRow = (gsize)nWidth * cbPixel;
  /* g_try_malloc_n also returns null when the product overflows. An earlier band is not freed, so
     call this once per layer. */
  pLayer->pBand = g_try_malloc_n(CT_BAND_ROWS, pLayer->cbRow);
  return pLayer->pBand != NULL;
}

/* Both members may be null, so a zeroed layer that never got a buffer or a band can be released
   too. */
static void ReleaseBand(BANDEDLAYER* pLayer) {
  if (pLayer->pBuffer != NULL) g_object_unref(pLayer->pBuffer);
  g_free(pLayer->pBand);
}

/* A CTHOST_GETROWPROC over the flattened layer: rows are asked for top first. */
static int FetchRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  BANDEDLAYER* pLayer = (BANDEDLAYER*)pUser;
  /* The copy below is cbRow bytes, taken from the layer's width, so a request for another width is
     refused. */
  if (nWidth != pLayer->nWidth || nRow < 0 || nRow >= pLayer->nHeight) return 0;
  memcpy(pPixels, BandedRow(pLayer, nRow), pLayer->cbRow);
  return 1;
}

/* The inks of an image loaded as separations, from its tinted plates: each
 * ink 255 minus the channel its plate takes away (black: red), an ink
 * without a plate none. */
typedef struct INKSOURCE {
  CTSEPARATIONSPARASITE kept;  /* what the load kept */
  int32_t nWidth;
  int32_t nHeight;
  BANDEDLAYER aPlate[4];  /* cyan, magenta, yellow, black; pBuffer null: absent */
} INKSOURCE;

/* Fills the row one ink at a time, as interleaved CMYK bytes. Each plate has its own band, so
   going from plate to plate does not force rereads. */
static int FetchInkRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  INKSOURCE* pSource = (INKSOURCE*)pUser;
  if (nWidth != pSource->nWidth || nRow < 0 || nRow >= pSource->nHeight) return 0;
  /* Cyan is read from red, magenta from green and yellow from blue; black is read from red again. */
  static const int kanChannel[4] = {0, 1, 2, 0};
  for (int nInk = 0; nInk < 4; ++nInk) {
    BANDEDLAYER* pPlate = &pSource->aPlate[nInk];
    const guchar* pRow = pPlate->pBuffer != NULL ? BandedRow(pPlate, nRow) : NULL;
    for (int32_t x = 0; x < nWidth; ++x) {
      /* A cyan plate's red of 55 gives 255 - 55 = 200 of cyan, and white gives 0. */
      pPixels[4 * x + nInk] = pRow != NULL ? (uint8_t)(255 - pRow[3 * x + kanChannel[nInk]]) : 0;
    }
  }
  return 1;
}

/* Tests only that the parasite is there. FindPlates asks for more, so an image that passes here
   may still be exported flattened. */
gboolean IsCtSeparationsImage(gint32 nImage) {
  GimpParasite* pParasite = gimp_image_get_parasite(nImage, CT_SEPARATIONS_PARASITE);
  if (pParasite == NULL) return FALSE;
  gimp_parasite_free(pParasite);
  return TRUE;
}

/* The image's plates by their names when it was loaded as separations and
 * keeps every plate it was loaded with, each covering the image; FALSE
 * otherwise (it is then exported flattened). */
static gboolean FindPlates(gint32 nImage, INKSOURCE* pSource) {
  GimpParasite* pParasite = gimp_image_get_parasite(nImage, CT_SEPARATIONS_PARASITE);
  if (pParasite == NULL) return FALSE;
  /* Data of another size is not copied: kept stays as the caller zeroed it, and the mask of 0
     refuses the image below. */
  if (gimp_parasite_data_size(pParasite) == sizeof pSource->kept) {
    memcpy(&pSource->kept, gimp_parasite_data(pParasite), sizeof pSource->kept);
  }
  gimp_parasite_free(pParasite);
  const guint8 byMask = pSource->kept.byMask;
  if (byMask == 0 || gimp_image_base_type(nImage) != GIMP_RGB) return FALSE;
  static const char* const kapszInks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
  gint nLayers = 0;
  gint* pnLayers = gimp_image_get_layers(nImage, &nLayers);
  gboolean bAll = TRUE;
  for (int nInk = 0; nInk < 4 && bAll; ++nInk) {
    /* Bit n of the mask stands for ink n: a mask of 5 requires Cyan and Yellow, and FetchInkRow
       writes 0 for the other two. */
    if ((byMask & (1 << nInk)) == 0) continue;
    gint32 nPlate = -1;
    /* The first layer with the name wins when there are several. The list holds top-level layers,
       so a plate moved into a group is not found. */
    for (gint i = 0; i < nLayers && nPlate == -1; ++i) {
      gchar* pszName = gimp_item_get_name(pnLayers[i]);
      if (pszName != NULL && strcmp(pszName, kapszInks[nInk]) == 0) nPlate = pnLayers[i];
      g_free(pszName);
    }
    gint nX = 0;
    gint nY = 0;
    if (nPlate != -1) gimp_drawable_offsets(nPlate, &nX, &nY);
    /* FetchInkRow reads each plate from its origin at the image's size, so a plate moved or
       resized ends the search. */
    bAll = nPlate != -1 && nX == 0 && nY == 0 && gimp_drawable_width(nPlate) == pSource->nWidth &&
           gimp_drawable_height(nPlate) == pSource->nHeight;
    /* Buffers taken before a later plate fails stay in pSource, so the caller has to call
       ReleasePlates after FALSE as well. */
    if (bAll) pSource->aPlate[nInk].pBuffer = gimp_drawable_get_buffer(nPlate);
  }
  g_free(pnLayers);
  return bAll;
}

static void ReleasePlates(INKSOURCE* pSource) {
  for (int nInk = 0; nInk < 4; ++nInk) ReleaseBand(&pSource->aPlate[nInk]);
}

/* The header's name, newly allocated. */
gchar* ChooseHeaderName(gint32 nImage, const gchar* pszName, const gchar* pszPath) {
  if (pszName != NULL && pszName[0] != '\0') return g_strdup(pszName);
  GimpParasite* pParasite = gimp_image_get_parasite(nImage, CT_NAME_PARASITE);
  if (pParasite != NULL) {
    const gchar* pData = gimp_parasite_data(pParasite);
    const gsize cbData = gimp_parasite_data_size(pParasite);
    /* The parasite's data need not end in a zero byte; g_strndup adds one. */
    gchar* pszKept = cbData > 0 ? g_strndup(pData, cbData) : NULL;
    gimp_parasite_free(pParasite);
    if (pszKept != NULL && pszKept[0] != '\0') return pszKept;
    g_free(pszKept);
  }
  gchar* pszImageFile = gimp_image_get_filename(nImage);
  gchar* pszBase = g_path_get_basename(pszImageFile != NULL ? pszImageFile : pszPath);
  g_free(pszImageFile);
  gchar* pszDot = strrchr(pszBase, '.');
  /* Only the last extension goes, and a leading dot stays: "page.v2.ct" becomes "page.v2", while
     ".ct" is kept whole. */
  if (pszDot != NULL && pszDot != pszBase) *pszDot = '\0';
  gchar* pszUtf8 = g_filename_to_utf8(pszBase, -1, NULL, NULL, NULL);
  g_free(pszBase);
  return pszUtf8;  /* null when the file name is no text: no name */
}

/* A copy of the image as one opaque layer over white; -1 when it has none. */
static gint32 FlattenCopy(gint32 nImage, gint32* pnLayer) {
  /* The work is done on a duplicate, so the user's layers stay as they are. The caller deletes the
     copy. */
  const gint32 nCopy = gimp_image_duplicate(nImage);
  if (nCopy == -1) return -1;
  /* ExportFlattened takes whatever is not RGB for grey, so an indexed copy has to become RGB
     first. */
  if (gimp_image_base_type(nCopy) == GIMP_INDEXED) gimp_image_convert_rgb(nCopy);
  GimpRGB white;
  gimp_rgb_set(&white, 1.0, 1.0, 1.0);
  /* Flattening fills with the background colour; the push and pop keep the white out of the user's
     own context. */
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

/* The request's size, resolution (the settings', else the image's) and name. */
static gboolean DescribeExport(gint32 nImage, const CTEXPORTSETTINGS* pSettings, const gchar* pszPath,
                               CTHOST_EXPORT* pRequest, gchar** ppszName, GError** ppError) {
  gdouble dXPerInch = pSettings->dXPerInch;
  gdouble dYPerInch = pSettings->dYPerInch;
  /* Both values come from the image unless both are above 0: a request of 300 by 0 does not keep
     the 300. */
  if (dXPerInch <= 0 || dYPerInch <= 0) gimp_image_get_resolution(nImage, &dXPerInch, &dYPerInch);
  if (CtHostResolutionFromPerInch(dXPerInch, &pRequest->nXResolution) != CTHOST_OK ||
      CtHostResolutionFromPerInch(dYPerInch, &pRequest->nYResolution) != CTHOST_OK) {
    SetCtPlugInError(ppError, CtHostDescribeError(CTHOST_ERR_RESOLUTION));
    return FALSE;
  }
  *ppszName = ChooseHeaderName(nImage, pSettings->pszName, pszPath);
  pRequest->pszName = *ppszName;
  /* A name that is too long or cannot be written brings only a message; the export goes on. */
  const int32_t cbName = *ppszName != NULL ? CtHostHeaderNameBytes(*ppszName) : 0;
  if (cbName > CTHOST_NAME_SIZE) {
    g_message("The name '%s' is longer than a CT header's %d bytes: it is cut.", *ppszName, CTHOST_NAME_SIZE);
  } else if (cbName < 0) {
    g_message("The name '%s' cannot be written in a CT header: it is left out.", *ppszName);
  }
  return TRUE;
}

static gboolean ExportInks(CTHOST* pHost, const gchar* pszPath, gint32 nImage, INKSOURCE* pSource,
                           const CTEXPORTSETTINGS* pSettings, GError** ppError) {
  CTHOST_EXPORT request;
  memset(&request, 0, sizeof request);
  request.nWidth = pSource->nWidth;
  request.nHeight = pSource->nHeight;
  /* Four inks of 8 bits, matching the four bytes a pixel that FetchInkRow writes. */
  request.nDepth = 32;
  gchar* pszHeaderName = NULL;
  if (!DescribeExport(nImage, pSettings, pszPath, &request, &pszHeaderName, ppError)) return FALSE;
  /* The image's resolution unchanged since the load: the file's own, exactly. */
  for (int i = 0; i < 2; ++i) {
    /* Converting to pixels per inch and back may not return the same integer. The kept value is
       therefore sent through that round trip and compared with the one asked for: if a kept 12000
       came back as 11999 and 11999 was asked for, 12000 is written. A kept value of 0 or less is
       ignored. */
    const int32_t nKept = pSource->kept.anResolution[i];
    int32_t* pnAsked = i == 0 ? &request.nXResolution : &request.nYResolution;
    int32_t nFromKept = 0;
    if (nKept > 0 && CtHostResolutionFromPerInch(CtHostPerInchFromResolution(nKept), &nFromKept) == CTHOST_OK &&
        nFromKept == *pnAsked) {
      *pnAsked = nKept;
    }
  }
  gboolean bBands = TRUE;
  for (int nInk = 0; nInk < 4; ++nInk) {
    BANDEDLAYER* pPlate = &pSource->aPlate[nInk];
    if (pPlate->pBuffer == NULL) continue;
    /* HoldBand stands before the &&, so it runs for each plate present even after one has failed.
       ReleasePlates frees what was obtained. */
    bBands = HoldBand(pPlate, babl_format("R'G'B' u8"), request.nWidth, request.nHeight, 3) && bBands;
  }
  gboolean bExported = FALSE;
  if (!bBands) {
    SetCtPlugInError(ppError, "out of memory");
  } else if (CtHostExportPath(pHost, &request, FetchInkRow, pSource, pszPath, 1) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
  } else {
    bExported = TRUE;
  }
  g_free(pszHeaderName);
  return bExported;
}

static gboolean ExportFlattened(CTHOST* pHost, const gchar* pszPath, gint32 nImage, gint32 nCopy,
                                gint32 nLayer, const CTEXPORTSETTINGS* pSettings, GError** ppError) {
  const gboolean bRgb = gimp_image_base_type(nCopy) == GIMP_RGB;
  CTHOST_EXPORT request;
  memset(&request, 0, sizeof request);
  request.nWidth = gimp_drawable_width(nLayer);
  request.nHeight = gimp_drawable_height(nLayer);
  request.nDepth = bRgb ? 24 : 8;
  gchar* pszHeaderName = NULL;
  if (!DescribeExport(nImage, pSettings, pszPath, &request, &pszHeaderName, ppError)) return FALSE;

  BANDEDLAYER layer;
  memset(&layer, 0, sizeof layer);
  layer.pBuffer = gimp_drawable_get_buffer(nLayer);
  /* The depth, the format and the bytes per pixel must agree (24 bits with 3, 8 bits with 1),
     since FetchRow copies rows to the host unchanged. */
  const gboolean bHeld = HoldBand(&layer, babl_format(bRgb ? "R'G'B' u8" : "Y' u8"), request.nWidth,
                                  request.nHeight, bRgb ? 3 : 1);
  gboolean bExported = FALSE;
  if (!bHeld || layer.pBuffer == NULL) {
    SetCtPlugInError(ppError, "out of memory");
  } else if (CtHostExportPath(pHost, &request, FetchRow, &layer, pszPath, 1) != CTHOST_OK) {
    SetCtHostError(ppError, pHost);  /* GIMP asked before replacing a file */
  } else {
    bExported = TRUE;
  }
  ReleaseBand(&layer);
  g_free(pszHeaderName);
  return bExported;
}

/* The image's own profile for its rows, unless the arguments name one. */
static gboolean UseImageProfile(CTHOST* pHost, gint32 nCopy, const CTCOLOUR* pColour, GError** ppError) {
  const gboolean bRgb = gimp_image_base_type(nCopy) == GIMP_RGB;
  /* An RGB profile path does not apply to a grey image, whose own profile is still used. */
  if (!CtColourManaged(pColour) || (bRgb && pColour->pszRgbProfile != NULL && pColour->pszRgbProfile[0] != '\0')) {
    return TRUE;
  }
  GimpColorProfile* pProfile = gimp_image_get_color_profile(nCopy);
  /* An image without a profile is no error: the handle keeps the settings it has. */
  if (pProfile == NULL) return TRUE;
  gsize cbProfile = 0;
  const guint8* pBytes = gimp_color_profile_get_icc_profile(pProfile, &cbProfile);
  /* pBytes belongs to pProfile, so the unref has to come after this call. */
  const int nCode = CtHostSetProfileMemory(pHost, bRgb ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_GREY, pBytes, cbProfile);
  g_object_unref(pProfile);
  if (nCode != CTHOST_OK) {
    SetCtHostError(ppError, pHost);
    return FALSE;
  }
  return TRUE;
}

gboolean ExportCtImage(const gchar* pszPath, gint32 nImage, const CTEXPORTSETTINGS* pSettings,
                       const CTCOLOUR* pColour, GError** ppError) {
  gimp_progress_init_printf("Exporting '%s'", gimp_filename_to_utf8(pszPath));
  INKSOURCE inks;
  /* The zeroes matter: they mean no mask and no buffers, which FindPlates and ReleasePlates both
     rely on. */
  memset(&inks, 0, sizeof inks);
  inks.nWidth = gimp_image_width(nImage);
  inks.nHeight = gimp_image_height(nImage);
  /* FindPlates comes last because it takes layer buffers, which is needless when the earlier tests
     already rule the plates out. */
  if (pSettings->bWriteInks && !CtColourManaged(pColour) && FindPlates(nImage, &inks)) {
    CTHOST* pHost = CtHostCreate(NULL);
    /* The host is given this variable's address for its progress calls, so it has to outlive the
       handle. */
    int nShown = -1;
    gboolean bExported = FALSE;
    if (pHost == NULL) {
      SetCtHostError(ppError, NULL);
    } else {
      CtHostSetProgress(pHost, ReportCtProgress, &nShown);
      bExported = ExportInks(pHost, pszPath, nImage, &inks, pSettings, ppError);
      CtHostDestroy(pHost);
    }
    ReleasePlates(&inks);
    if (bExported) gimp_progress_update(1.0);
    return bExported;
  }
  /* Drops the buffers FindPlates took before it gave up; when it was not called, there is nothing
     to free. */
  ReleasePlates(&inks);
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
    /* Each step runs only if the one before succeeded, so ppError is set at most once, as GLib
       requires. */
    bExported = ApplyCtColour(pHost, pColour, ppError) && UseImageProfile(pHost, nCopy, pColour, ppError) &&
                ExportFlattened(pHost, pszPath, nImage, nCopy, nLayer, pSettings, ppError);
    CtHostDestroy(pHost);
  }
  /* The copy goes on success and failure alike; ExportFlattened has already let go of its layer's
     buffer. */
  gimp_image_delete(nCopy);
  if (bExported) gimp_progress_update(1.0);
  return bExported;
}
