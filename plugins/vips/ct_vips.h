/* What the libvips loader and saver share: the suffixes, the look at a
 * source, and an image's fields from the host library's description. */
#pragma once

#include <vips/vips.h>

#include "cthost/cthost.h"

extern const char* g_ctVipsSuffixes[];

/* True when the source starts with a CT header (the host library judges). */
gboolean CtVipsSourceLooksLikeCt(VipsSource* source);

/* Size, bands (1 grey, 4 CMYK ink), interpretation and resolution. */
void CtVipsSetHeader(VipsImage* image, const CTHOST_INFO* pInfo);

GType vips_foreign_load_ct_file_get_type(void);
GType vips_foreign_load_ct_source_get_type(void);
GType vips_foreign_save_ct_file_get_type(void);
