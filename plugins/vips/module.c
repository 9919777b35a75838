/* The libvips module: loaded from libvips' modules folder, it registers
 * ctload, ctload_source and ctsave. */
#include <gmodule.h>
#include <vips/vips.h>

#include "plugins/vips/ct_vips.h"

G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module) {
  (void)module;
  vips_foreign_load_ct_file_get_type();
  vips_foreign_load_ct_source_get_type();
  vips_foreign_save_ct_file_get_type();
  return NULL;
}
