// Placeholder until the entry point exists.
#include "filter/filter_entry.h"

extern "C" int FilterEntry(int, FLTCLIPDATA*) { return 1; }
