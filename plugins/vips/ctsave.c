/* ctsave: an image from libvips written as a CT file through the host
 * library: grey (1 band), RGB (3) or CMYK ink (4, interpretation CMYK), 8
 * bits a sample, the resolution carried over. The host library asks for the
 * rows from the top; they are computed a band at a time. */
#include <string.h>

#include <vips/vips.h>

#include "cthost/cthost.h"
#include "plugins/vips/ct_vips.h"

enum { kBandRows = 64 };

typedef struct _VipsForeignSaveCt {
  VipsForeignSave parent_object;
  char* filename;
  char* name; /* the header's name; the file's base name when unset */
} VipsForeignSaveCt;

typedef VipsForeignSaveClass VipsForeignSaveCtClass;

G_DEFINE_TYPE(VipsForeignSaveCt, vips_foreign_save_ct_file, VIPS_TYPE_FOREIGN_SAVE);

/* The rows of the image ready to save, a band of them computed at a time. */
typedef struct _CTSAVEROWS {
  VipsRegion* region;
  VipsRect band;
  size_t cbRow;
} CTSAVEROWS;

static int GetRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth) {
  CTSAVEROWS* pRows = (CTSAVEROWS*)pUser;
  VipsImage* image = pRows->region->im;
  (void)nWidth;
  if (nRow < pRows->band.top || nRow >= pRows->band.top + pRows->band.height) {
    pRows->band.left = 0;
    pRows->band.top = nRow;
    pRows->band.width = image->Xsize;
    pRows->band.height = VIPS_MIN(kBandRows, image->Ysize - nRow);
    if (vips_region_prepare(pRows->region, &pRows->band)) return 0;
  }
  memcpy(pPixels, VIPS_REGION_ADDR(pRows->region, 0, nRow), pRows->cbRow);
  return 1;
}

static int vips_foreign_save_ct_file_build(VipsObject* object) {
  VipsObjectClass* klass = VIPS_OBJECT_GET_CLASS(object);
  VipsForeignSave* save = (VipsForeignSave*)object;
  VipsForeignSaveCt* ct = (VipsForeignSaveCt*)object;
  VipsImage* image;
  CTHOST* pHost;
  CTHOST_EXPORT request = {0};
  CTSAVEROWS rows = {0};
  char* pszBase = NULL;
  int nCode;

  if (VIPS_OBJECT_CLASS(vips_foreign_save_ct_file_parent_class)->build(object)) return -1;
  image = save->ready;
  request.nWidth = image->Xsize;
  request.nHeight = image->Ysize;
  request.nDepth = image->Bands * 8;
  if (request.nDepth != 8 && request.nDepth != 24 && request.nDepth != 32) {
    vips_error(klass->nickname, "%d bands cannot be written as a CT file", image->Bands);
    return -1;
  }
  /* Pixels per millimetre to the filter's unit; none given is 72 per inch. */
  if (image->Xres > 0 && image->Yres > 0 &&
      (CtHostResolutionFromPerCentimetre(image->Xres * 10, &request.nXResolution) != CTHOST_OK ||
       CtHostResolutionFromPerCentimetre(image->Yres * 10, &request.nYResolution) != CTHOST_OK)) {
    request.nXResolution = request.nYResolution = 0;
  }
  if (ct->name == NULL) pszBase = g_path_get_basename(ct->filename);
  request.pszName = ct->name != NULL ? ct->name : pszBase;

  pHost = CtHostCreate(NULL);
  if (pHost == NULL) {
    g_free(pszBase);
    vips_error(klass->nickname, "%s", CtHostDescribeError(CTHOST_ERR_NOMEM_HOST));
    return -1;
  }
  rows.region = vips_region_new(image);
  rows.band.top = -1;
  rows.cbRow = (size_t)VIPS_IMAGE_SIZEOF_LINE(image);
  nCode = CtHostExportPath(pHost, &request, GetRow, &rows, ct->filename, 1);
  if (nCode != CTHOST_OK) {
    /* A failed band is libvips' own error, already set. */
    if (nCode != CTHOST_ERR_STOPPED) vips_error(klass->nickname, "%s: %s", ct->filename, CtHostErrorMessage(pHost));
  }
  VIPS_UNREF(rows.region);
  CtHostDestroy(pHost);
  g_free(pszBase);
  return nCode == CTHOST_OK ? 0 : -1;
}

/* Every format as 8 bits a sample. */
static VipsBandFormat g_ctFormats[10] = {
    /* UC  C   US  S   UI  I   F   X   D   DX */
    VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR,
    VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR, VIPS_FORMAT_UCHAR};

static void vips_foreign_save_ct_file_class_init(VipsForeignSaveCtClass* klass) {
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  VipsObjectClass* object_class = (VipsObjectClass*)klass;
  VipsForeignClass* foreign_class = (VipsForeignClass*)klass;
  VipsForeignSaveClass* save_class = (VipsForeignSaveClass*)klass;
  gobject_class->set_property = vips_object_set_property;
  gobject_class->get_property = vips_object_get_property;
  object_class->nickname = "ctsave";
  object_class->description = "save image to Scitex CT file";
  object_class->build = vips_foreign_save_ct_file_build;
  foreign_class->suffs = g_ctVipsSuffixes;
  save_class->saveable = VIPS_SAVEABLE_RGB_CMYK;
  save_class->format_table = g_ctFormats;
  VIPS_ARG_STRING(klass, "filename", 1, "Filename", "Filename to save to",
                  VIPS_ARGUMENT_REQUIRED_INPUT, G_STRUCT_OFFSET(VipsForeignSaveCt, filename), NULL);
  VIPS_ARG_STRING(klass, "name", 20, "Name", "The name the header holds",
                  VIPS_ARGUMENT_OPTIONAL_INPUT, G_STRUCT_OFFSET(VipsForeignSaveCt, name), NULL);
}

static void vips_foreign_save_ct_file_init(VipsForeignSaveCt* ct) { (void)ct; }
