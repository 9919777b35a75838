// The host's filter block as the filter sees it: one FLTCLIPDATA per file
// operation, owned by the host and passed to every FilterEntry call.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

#if defined(_WIN32)
#if defined(VYNFLT_BUILDING)
#define VYNFLT_API __declspec(dllexport)
#else
#define VYNFLT_API __declspec(dllimport)
#endif
#else
#define VYNFLT_API __attribute__((visibility("default")))
#endif

// Commands.
constexpr int FLTCMD_IMPORT = 1;
constexpr int FLTCMD_EXPORT = 2;
constexpr int FLTCMD_OPEN = 3;
constexpr int FLTCMD_CLOSE = 6;
constexpr int FLTCMD_LAST = 10;  // 4, 5 and 7 to 10 exist and do nothing

// Error codes left in nError.
constexpr int FLTERR_NOMEMORY = 2;
constexpr int FLTERR_READ = 4;
constexpr int FLTERR_CALLBACK = 5;
constexpr int FLTERR_BADFORMAT = 6;
constexpr int FLTERR_UNSUPPORTED = 7;
constexpr int FLTERR_ABORTED = 14;  // set only by the host, inside a callback

// An 8-bit image's palette in pPalette: 256 entries of 3 bytes.
constexpr int FLT_PALETTE_ENTRIES = 256;
constexpr int FLT_PALETTE_ENTRY_BYTES = 3;

// dwFlags bits. Either scaling bit asks for the whole image scaled to the
// size of rcRegion; the filter treats the two alike.
constexpr uint32_t FLTF_SCALED_PLACE = 0x40;     // the host places the image at a size of its own
constexpr uint32_t FLTF_SCALED_PREVIEW = 0x800;  // the host shows a preview of the file
constexpr uint32_t FLTF_SCALED_IMPORT_MASK = FLTF_SCALED_PLACE | FLTF_SCALED_PREVIEW;
constexpr uint32_t FLTF_OPENED = 0x1000000;  // set by the open step

struct FLTCLIPDATA;

// Rows count bottom-up: row 0 is the bottom of what is delivered or fetched.
typedef int (*FLTWRITEPROC)(FLTCLIPDATA* pData, const void* pBytes, int cbBytes, int nProgress);
typedef int (*FLTGETROWPROC)(void* pBuffer, int nReserved1, int nRow, int nWidth, int nRows,
                             FLTCLIPDATA* pData);
typedef int (*FLTSEEKPROC)(FLTCLIPDATA* pData, int32_t nOffset, int nOrigin);
typedef int (*FLTREADPROC)(FLTCLIPDATA* pData, void* pBuffer, int cbBuffer);
// nDriverValue: bytes of the driver's own line, a hint; a host sizes each row from nWidth.
typedef int (*FLTPUTROWSPROC)(const void* pPixels, int nRow, int nReserved, int nRows, int nWidth,
                              int nDriverValue, int nProgress, void* pUserData);

struct FLTCLIPDATA {
  uint32_t dwFlags;
  uint32_t dwOpenInfo1;  // 1 after open: the host may offer the file for import
  uint32_t dwOpenInfo2;  // 1 after open: the import can deliver a region or a scaled image
  int32_t nWidth;
  int32_t nHeight;
  int32_t nBitsPerPixel;        // 8, 24 or 32
  int32_t nSourceBitsPerPixel;  // the depth the open reported
  int32_t nXResolution;         // pixels per 1000 metres
  int32_t nYResolution;
  uint32_t dwOpenInfo3;  // 0 after open: no options to ask the user before an import
  const WCHAR* pszName;  // name for an exported header
  RECT rcRegion;         // inclusive; a scaled import's destination size
  int32_t nError;
  int32_t nPaletteEntries;
  uint8_t* pPalette;  // 3-byte entries, from the C heap
  void* pFilterData;  // the filter's CTINFO
  uint64_t qwOpenInfo4;  // 1 after open: the images the file holds
  void* pUserData;  // passed to pfnPutRows
  FLTWRITEPROC pfnWrite;
  FLTGETROWPROC pfnGetRow;
  FLTSEEKPROC pfnSeek;
  FLTREADPROC pfnRead;
  FLTPUTROWSPROC pfnPutRows;

  // The host library's own copy of the compression-type text.
  WCHAR* pszCompressionType;

  // Keeps a copy of the text; null clears it.
  VYNFLT_API void SetCompressionType(const WCHAR* pszText);
  VYNFLT_API const WCHAR* GetCompressionType() const;
};

// The real host is 64-bit; in WebAssembly (32-bit) the host library and the
// filter are both ours, built by one compiler, so they agree on its layout.
#if !defined(__EMSCRIPTEN__)
static_assert(sizeof(void*) == 8, "the block is laid out for 64-bit hosts");
#endif
