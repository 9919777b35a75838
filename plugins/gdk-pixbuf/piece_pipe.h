// The bounded pipe between the caller's thread, which is handed the file in
// pieces, and the thread that imports it, which reads it as a host-library
// stream: a ring of a few MiB, so the file is never held whole. The writer
// waits while the ring is full and the reader while it is empty; neither
// waits once the other side has finished.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cthost/cthost.h"

struct PIECEPIPE;

// A pipe whose ring holds cbCapacity bytes; null when memory is short.
PIECEPIPE* CreatePiecePipe(size_t cbCapacity);
void FreePiecePipe(PIECEPIPE* pPipe);

// The writer's side. The file's next bytes, in order: waits for room, and
// drops them once the reader has stopped.
void PutPieceBytes(PIECEPIPE* pPipe, const uint8_t* pBytes, size_t cbBytes);
// No more bytes: reads past them come to the end, and the stream's size,
// unknown until now, is the count put.
void EndPiecePipe(PIECEPIPE* pPipe);

// The reader's side: a stream that reads forward only (a seek forward skips
// bytes, one backward fails), valid while the pipe lives.
CTHOST_STREAM PiecePipeStream(PIECEPIPE* pPipe);
// The reader takes no more: the writer no longer waits.
void StopReadingPiecePipe(PIECEPIPE* pPipe);
