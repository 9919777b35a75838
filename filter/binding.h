// The filter's one piece of process-wide state: the localized resource
// module, bound by the first call for which the host's language service has it.
#pragma once

#include "platform/winapi.h"

// 1 once the module is bound (asks the language service only while the
// binding is pending), 0 while the service has none.
int BindResourceModule();

// The bound module; null before the binding.
HMODULE ResourceModule();
