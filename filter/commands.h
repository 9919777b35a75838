// The filter's commands, each given the host's block: 1 for success, or 0
// with the reason in nError.
#pragma once

#include "block/fltclipdata.h"

// The open step: reads the header unless a CTINFO is attached, then sets the
// open-time fields, the compression-type text and FLTF_OPENED.
int OpenCtFile(FLTCLIPDATA* pData);

// The open step, the announcement call and the import driver for the file.
int ImportCtFile(FLTCLIPDATA* pData);

// The export plan (its checks of the host image), the header and the image rows.
int ExportCtFile(FLTCLIPDATA* pData);

// Releases what the filter attached to the block; always 1.
int CloseCtFile(FLTCLIPDATA* pData);
