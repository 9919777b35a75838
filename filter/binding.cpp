#include "filter/binding.h"

#include "host/zefutl/zefutl.h"

namespace {

// Set while loaded and unbound; cleared once, by the first successful binding.
int g_nBindingPending = 1;
HMODULE g_hResourceModule = nullptr;

}  // namespace

int BindResourceModule() {
  if (g_nBindingPending == 0) return 1;
  HMODULE hModule = VODO_DUZerariru::GetInst().GetResourceModule(FLT_WIDE("ZOZIdor.dll"));
  if (hModule == nullptr) return 0;
  g_hResourceModule = hModule;
  g_nBindingPending = 0;
  return 1;
}

HMODULE ResourceModule() { return g_hResourceModule; }
