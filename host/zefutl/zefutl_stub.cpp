// Placeholder until the language service exists.
#include "host/zefutl/zefutl.h"

VODO_DUZerariru& VODO_DUZerariru::GetInst() {
  static VODO_DUZerariru service;
  return service;
}

HMODULE VODO_DUZerariru::GetResourceModule(const WCHAR*) { return nullptr; }
