#include "fuzz/fuzz_binding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/filter_entry.h"

void PrepareFuzzBinding() {
  // The modules this build placed beside the fuzzers, in English.
  setenv("ZEFUTL_RESOURCE_DIR", CTFILTER_FUZZ_RESOURCE_DIR, 1);
  setenv("LC_ALL", "C", 1);
  // Command 4 does nothing once the module is bound.
  FLTCLIPDATA block;
  std::memset(&block, 0, sizeof block);
  if (FilterEntry(4, &block) != 1) {
    std::fprintf(stderr, "the filter cannot bind its resource module from %s\n",
                 CTFILTER_FUZZ_RESOURCE_DIR);
    std::exit(2);
  }
}
