// The import of a file stored by rows while its pieces are still arriving:
// on a thread of its own, reading the pieces through a pipe, writing rows
// straight into the pixbuf. The caller's thread asks which rows are done
// and tells its own callbacks; nothing here calls gdk-pixbuf's.
#pragma once

#include <cstdint>

#include "cthost/cthost.h"
#include "plugins/gdk-pixbuf/ct_loader.h"
#include "plugins/gdk-pixbuf/piece_pipe.h"

struct STREAMEDIMPORT;

// Starts the import asked for of the file that comes through pPipe into
// pPixbuf (of the import's size, RGB). pHost has no file open and belongs to
// the import until it is joined; pPipe and pPixbuf must outlive it. Null
// when no thread can be started.
STREAMEDIMPORT* StartStreamedImport(CTHOST* pHost, PIECEPIPE* pPipe, const CTHOST_IMPORT& request,
                                    GdkPixbuf* pPixbuf);

// Rows written so far. They come in the file's order, so they are the first
// ones from the top, or from the bottom when *pbFromBottom.
int32_t CountImportedRows(const STREAMEDIMPORT* pImport, bool* pbFromBottom);

// Maps the pixbuf's next few MiB of rows ahead of the import, from the
// caller's thread, which mostly waits for the import while the pieces come:
// the page faults of a new pixbuf are then not taken on the import's thread.
// The bytes are not touched. Nothing where the system cannot.
void MapRowsAhead(STREAMEDIMPORT* pImport);

// True once the import has ended, so a join does not wait.
bool HasStreamedImportEnded(const STREAMEDIMPORT* pImport);

// Waits for the import's end: true when it succeeded, else the failure is
// on the handle, which is the caller's again. The pipe must have ended, or
// the import have ended by itself, or this may wait for bytes that never come.
bool JoinStreamedImport(STREAMEDIMPORT* pImport);

// Joins the import when that is still owed, and frees it.
void FreeStreamedImport(STREAMEDIMPORT* pImport);
