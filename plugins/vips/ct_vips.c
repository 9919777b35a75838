#include "plugins/vips/ct_vips.h"

const char* g_ctVipsSuffixes[] = {".ct", ".sct", NULL};

gboolean CtVipsSourceLooksLikeCt(VipsSource* source) {
  unsigned char* pBytes = NULL;
  const gint64 cbSniffed = vips_source_sniff_at_most(source, &pBytes, CTHOST_HEADER_SIZE);
  return cbSniffed > 0 && CtHostLooksLikeCt(pBytes, (size_t)cbSniffed);
}

void CtVipsSetHeader(VipsImage* image, const CTHOST_INFO* pInfo) {
  const gboolean bGrey = pInfo->nDepth == 8;
  /* libvips keeps resolution in pixels per millimetre. */
  vips_image_init_fields(image, pInfo->nWidth, pInfo->nHeight, bGrey ? 1 : 4, VIPS_FORMAT_UCHAR,
                         VIPS_CODING_NONE, bGrey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_CMYK,
                         pInfo->dXPixelsPerInch / 25.4, pInfo->dYPixelsPerInch / 25.4);
  vips_image_set_string(image, VIPS_META_RESOLUTION_UNIT, "in");
  /* Stored by columns, the filter reads a sample at a time: small tiles keep
   * each request to a few stored lines. */
  (void)vips_image_pipelinev(image,
                             (pInfo->nScanDirection & CTHOST_SCAN_BY_COLUMNS) != 0 ? VIPS_DEMAND_STYLE_SMALLTILE
                                                              : VIPS_DEMAND_STYLE_THINSTRIP,
                             NULL);
}
