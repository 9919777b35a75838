#include "filter/filter_entry.h"

#include "filter/binding.h"
#include "filter/commands.h"

extern "C" int FilterEntry(int nCommand, FLTCLIPDATA* pData) {
  // No command runs, and the block stays untouched, until the module is bound.
  if (!BindResourceModule()) return 0;
  switch (nCommand) {
    case FLTCMD_IMPORT:
      return ImportCtFile(pData);
    case FLTCMD_EXPORT:
      return ExportCtFile(pData);
    case FLTCMD_OPEN:
      return OpenCtFile(pData);
    case FLTCMD_CLOSE:
      return CloseCtFile(pData);
    default:
      // 4, 5 and 7 to 10 are commands without work here; any other number too.
      return 1;
  }
}
