/* The host library: one C interface over the CT filter's FilterEntry, for
 * every program that reads or writes CT files through it (ctconv, the
 * plug-ins). It loads the filter library at run time and calls nothing of it
 * but FilterEntry.
 *
 * One CTHOST handle per conversion: a handle is used by one thread at a
 * time; handles on different threads work at once. Every function that can
 * fail returns CTHOST_OK (0) or an error code; the handle then holds the code
 * and an English sentence (CtHostErrorCode, CtHostErrorMessage).
 *
 * Rows are numbered from the top (row 0 is the top of the image or of the
 * region asked for), pixels from the left. Pixel layouts, 8 bits a sample:
 *   depth 8:  one grey level, 0 black
 *   depth 24: red, green, blue
 *   depth 32: cyan, magenta, yellow, black ink, 0 no ink
 * Rows handed to the caller are packed: width x bytes per pixel, no padding.
 *
 * Usable from C, C++ and Python's ctypes: plain records of fixed-size
 * members, no enums in records, no bool.
 *
 * A stable interface (soname libcthost.so.1): the records CTHOST_STREAM,
 * CTHOST_INFO, CTHOST_IMPORT and CTHOST_EXPORT keep their 1.0 layout for
 * every 1.x; a later option is a CtHostSet... function on the handle, set
 * before the call it affects, and a later description a new getter, so a
 * program built against 1.0 runs on every 1.x. Functions are only added. */
#ifndef CTHOST_H
#define CTHOST_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(CTHOST_BUILDING)
#define CTHOST_API __declspec(dllexport)
#else
#define CTHOST_API __declspec(dllimport)
#endif
#else
#define CTHOST_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. 2 to 14 are the filter's own codes, kept as numbers. */
#define CTHOST_OK 0
#define CTHOST_ERR_NOMEMORY 2     /* the filter ran out of memory */
#define CTHOST_ERR_READ 4         /* a read of the input failed or came short */
#define CTHOST_ERR_CALLBACK 5     /* a callback of the library refused */
#define CTHOST_ERR_BADFORMAT 6    /* not a CT file, or a malformed header */
#define CTHOST_ERR_UNSUPPORTED 7  /* a CT file or request the filter cannot handle */
#define CTHOST_ERR_ABORTED 14     /* the import or export was cancelled */
#define CTHOST_ERR_NOFILTER 100   /* the filter library cannot be loaded */
#define CTHOST_ERR_BINDING 101    /* the filter cannot bind its resource module */
#define CTHOST_ERR_OPEN 102       /* the input cannot be opened or read */
#define CTHOST_ERR_SHORTHEADER 103 /* the input is shorter than a CT header */
#define CTHOST_ERR_TRUNCATED 104  /* the image data is shorter than the header says */
#define CTHOST_ERR_ARGUMENT 105   /* a null pointer, bad depth, bad size... */
#define CTHOST_ERR_REGION 106     /* the region lies outside the image */
#define CTHOST_ERR_BADROWS 107    /* the filter delivered rows that do not fit the request */
#define CTHOST_ERR_WRITE 108      /* the output cannot be written */
#define CTHOST_ERR_EXISTS 109     /* the output exists and replacing was not asked for */
#define CTHOST_ERR_NOMEM_HOST 110 /* the library ran out of memory */
#define CTHOST_ERR_STATE 111      /* a call out of order: import before open... */
#define CTHOST_ERR_STOPPED 112    /* the caller's row or write function refused */
#define CTHOST_ERR_RESOLUTION 113 /* a resolution a CT file cannot hold */
#define CTHOST_ERR_PALETTE 114    /* an 8-bit export palette that is not grey */
#define CTHOST_ERR_PROFILE 115    /* a colour profile cannot be read or does not fit */

typedef struct CTHOST CTHOST;

/* The library's version, "1.0.0" (major.minor.patch): the major is the
 * soname's number. */
CTHOST_API const char* CtHostVersion(void);

/* A handle. pszFilterLibrary: the filter's path (UTF-8), or null for the
 * library's own: cthost/libctfilter.so below this library's folder when
 * installed, else the one beside it (libctfilter.so, ctfilter.dll). Null
 * only when memory is short; a filter that cannot be loaded is reported by
 * the first call that needs it, with CTHOST_ERR_NOFILTER. */
CTHOST_API CTHOST* CtHostCreate(const char* pszFilterLibrary);
/* Closes what is open and frees the handle. Null is allowed. */
CTHOST_API void CtHostDestroy(CTHOST* pHost);
/* Loads and binds the filter now rather than at the first call that needs
 * it, so a program can tell at its start that the filter is missing:
 * CTHOST_OK, or CTHOST_ERR_NOFILTER or CTHOST_ERR_BINDING with the reason. */
CTHOST_API int CtHostLoadFilter(CTHOST* pHost);

CTHOST_API int CtHostErrorCode(const CTHOST* pHost);
/* The last failure as one English sentence, without a file name ("the scan
 * direction 9 is not one of 0 to 7"); "" when nothing failed. Valid until
 * the next call on the handle. */
CTHOST_API const char* CtHostErrorMessage(const CTHOST* pHost);
/* The sentence for a code alone; null for an unknown code. */
CTHOST_API const char* CtHostDescribeError(int nCode);

/* Progress, 0 to 100, of an import or export as a whole; return 0 to cancel
 * (the call then fails with CTHOST_ERR_ABORTED). Null function: none. */
typedef int (*CTHOST_PROGRESSPROC)(void* pUser, int nPercent);
CTHOST_API void CtHostSetProgress(CTHOST* pHost, CTHOST_PROGRESSPROC pfnProgress, void* pUser);

/* ---- Sources ---------------------------------------------------------- */

/* The caller's own stream: read returns the bytes read (0 at the end, -1 on
 * failure); seek goes to an absolute offset (1, or 0 on failure); size
 * returns the stream's length or -1 when unknown (may be null). Size is
 * asked at the open and again when an import finds the stream short, so a
 * stream that learns its length at its end has the failure say how short. */
typedef int64_t (*CTHOST_READPROC)(void* pUser, void* pBuffer, int64_t cbWanted);
typedef int (*CTHOST_SEEKPROC)(void* pUser, int64_t nOffset);
typedef int64_t (*CTHOST_SIZEPROC)(void* pUser);

typedef struct CTHOST_STREAM {
  void* pUser;
  CTHOST_READPROC pfnRead;
  CTHOST_SEEKPROC pfnSeek;
  CTHOST_SIZEPROC pfnSize;
} CTHOST_STREAM;

/* Open a CT file and run the filter's open. A file stored by rows is read
 * line after line (memory stays flat); a file stored by columns is mapped,
 * since it is read one sample at a time across every stored line. */
CTHOST_API int CtHostOpenPath(CTHOST* pHost, const char* pszPath); /* UTF-8 */
/* The bytes stay the caller's and must outlive the open file. */
CTHOST_API int CtHostOpenMemory(CTHOST* pHost, const void* pBytes, size_t cbBytes);
/* The stream (copied) must stay usable until CtHostCloseFile. A file stored
 * by columns is read into memory whole at the open, as a path is mapped. */
CTHOST_API int CtHostOpenStream(CTHOST* pHost, const CTHOST_STREAM* pStream);
/* Before an open: 1 lets a file whose image data is cut short open and
 * import, the missing bytes read as no ink (white); CtHostGetInfo then shows
 * cbFile < cbExpected. Default 0: such a file fails with CTHOST_ERR_TRUNCATED. */
CTHOST_API void CtHostAllowTruncated(CTHOST* pHost, int bAllow);
/* Runs the filter's close; a handle holds one open file at a time. */
CTHOST_API void CtHostCloseFile(CTHOST* pHost);

/* True (1) when the bytes carry the CT mark: CTHOST_MARK at byte
 * CTHOST_MARK_OFFSET, so at least 82 bytes. The two are here for programs
 * that register a format by its mark (a magic pattern); others ask this. */
#define CTHOST_MARK "CT"
#define CTHOST_MARK_OFFSET 80
CTHOST_API int CtHostLooksLikeCt(const void* pBytes, size_t cbBytes);

/* ---- Describe --------------------------------------------------------- */

#define CTHOST_UNITS_MM 0
#define CTHOST_UNITS_INCH 1

/* nSeparationMask's bits */
#define CTHOST_SEP_CYAN 1
#define CTHOST_SEP_MAGENTA 2
#define CTHOST_SEP_YELLOW 4
#define CTHOST_SEP_BLACK 8

/* nScanDirection's bits: the order of the stored lines and of their pixels */
#define CTHOST_SCAN_LINES_REVERSED 1  /* lines from the bottom (by columns: from the right) */
#define CTHOST_SCAN_PIXELS_REVERSED 2 /* pixels from the right (by columns: from the top) */
#define CTHOST_SCAN_BY_COLUMNS 4      /* stored by columns: each stored line is a column */

typedef struct CTHOST_INFO {
  int32_t nWidth;          /* image pixels across, as imported */
  int32_t nHeight;         /* image rows */
  int32_t nDepth;          /* the open's depth: 8 for grey, 32 for colour */
  int32_t nSeparations;    /* 0 to 4 */
  int32_t nSeparationMask; /* 1 cyan, 2 magenta, 4 yellow, 8 black */
  int32_t nScanDirection;  /* 0 to 7, CTHOST_SCAN_* bits */
  int32_t nLines;          /* the header's stored lines */
  int32_t nPixelsPerLine;  /* the header's pixels per stored line */
  int32_t nXResolution;    /* pixels per 1000 metres, as the filter reports */
  int32_t nYResolution;
  double dXPixelsPerInch;  /* the same, per inch */
  double dYPixelsPerInch;
  int32_t nUnits;          /* the header's units byte: CTHOST_UNITS_* or other */
  int32_t bPhysicalValid;  /* 1 when both size fields parse as positive numbers */
  double dPhysicalWidth;   /* the image's width and height in nUnits, across and */
  double dPhysicalHeight;  /*   down the image (already swapped for files by columns) */
  int64_t cbFile;          /* the input's length, -1 when unknown */
  int64_t cbExpected;      /* header plus stored lines */
  char szName[81];         /* the header's name bytes up to the first zero */
  char szCompression[128]; /* the filter's compression text, UTF-8 */
  char szWidthField[15];   /* the header's two size fields as stored, up to the */
  char szHeightField[15];  /*   first zero: along a stored line, and across the lines */
  int32_t bWidthFieldValid;  /* 1 when the field parses as a positive number */
  int32_t bHeightFieldValid;
} CTHOST_INFO;

CTHOST_API int CtHostGetInfo(CTHOST* pHost, CTHOST_INFO* pInfo);

/* Bytes of a header's image name; a longer name is cut after the last whole
 * character that fits. */
#define CTHOST_NAME_SIZE 80
/* The bytes a UTF-8 name takes in a header, which holds it in the filter's
 * character set (the locale's; on Windows the thread's ANSI code page): more
 * than CTHOST_NAME_SIZE is cut; -1: it cannot be written there, and the
 * header's name is left empty. */
CTHOST_API int32_t CtHostHeaderNameBytes(const char* pszName);

/* The open file's header as read, CTHOST_HEADER_SIZE bytes into pHeader. */
#define CTHOST_HEADER_SIZE 2048
CTHOST_API int CtHostGetHeader(CTHOST* pHost, uint8_t* pHeader);

/* The open file's description in English, one "field: value" line each
 * (size, resolution, compression, name, separations, scan, stored lines,
 * units, physical size), as ctconv info prints it. CTHOST_DESCRIPTION_SIZE
 * bytes always hold it; a shorter buffer fails with CTHOST_ERR_ARGUMENT. */
#define CTHOST_DESCRIPTION_SIZE 4096
CTHOST_API int CtHostDescribe(CTHOST* pHost, char* pszText, size_t cbText);
/* The order of the stored lines and of their pixels for a scan direction,
 * in words ("stored lines are rows from the top, each from the left");
 * null outside 0 to 7. */
CTHOST_API const char* CtHostDescribeScan(int nScanDirection);

/* ---- Import ----------------------------------------------------------- */

#define CTHOST_ORDER_ANY 0       /* rows in the file's order: fastest, each row once */
#define CTHOST_ORDER_TOP_FIRST 1 /* rows from the top, in bands of nBandRows */

typedef struct CTHOST_IMPORT {
  int32_t nDepth;       /* 8, 24 or 32; 0: the file's own (8 grey, 32 colour);
                           8 on a colour file: the luma of its RGB rows */
  int32_t bRegion;      /* 1: the region below: left, top, right, bottom, inclusive, y from the top */
  int32_t nLeft, nTop, nRight, nBottom; /* clipped to the image; none left: CTHOST_ERR_REGION */
  int32_t nScaleWidth;  /* > 0 with nScaleHeight: the whole image resampled */
  int32_t nScaleHeight; /*   (CtHostSetScaleFilter); not with bRegion */
  int32_t nOrder;       /* CTHOST_ORDER_* */
  int32_t nBandRows;    /* rows a band holds for ORDER_TOP_FIRST; 0: the library's choice */
} CTHOST_IMPORT;

/* A zeroed request is the whole image at the file's own depth, any order. */

/* How the handle's following scaled imports resample.
 *   NEAREST (the default): the filter's own scaling, each pixel one source pixel.
 *   BOX: where the size shrinks either way, each pixel the average of the
 *     source pixels it covers, one covered in part weighted by its share (an
 *     area average); rows come from the top in any order asked for. A file
 *     stored by rows is read once, a band of its rows held; for one stored by
 *     columns the filter first scales to up to four times the size asked for
 *     (at most 32 MiB), so only the samples that size needs are read. A size
 *     that shrinks neither way is the filter's scaling.
 * CTHOST_OK, or CTHOST_ERR_ARGUMENT for another value. */
#define CTHOST_SCALE_NEAREST 0
#define CTHOST_SCALE_BOX 1
CTHOST_API int CtHostSetScaleFilter(CTHOST* pHost, int nFilter);

/* The size of what a request delivers, and its depth. */
CTHOST_API int CtHostImportSize(CTHOST* pHost, const CTHOST_IMPORT* pRequest,
                                int32_t* pnWidth, int32_t* pnHeight, int32_t* pnDepth);

/* One delivered row; return 0 to stop (CTHOST_ERR_STOPPED). */
typedef int (*CTHOST_ROWPROC)(void* pUser, int32_t nRow, const uint8_t* pPixels,
                              int32_t nWidth);

/* Every row of the request once, in the order asked for. */
CTHOST_API int CtHostImport(CTHOST* pHost, const CTHOST_IMPORT* pRequest,
                            CTHOST_ROWPROC pfnRow, void* pUser);
/* Into the caller's buffer: row r at pBuffer + r * cbStride (cbStride at
 * least the packed row; negative strides are allowed). */
CTHOST_API int CtHostImportToBuffer(CTHOST* pHost, const CTHOST_IMPORT* pRequest,
                                    void* pBuffer, ptrdiff_t cbStride);

/* ---- Push: a file that arrives in pieces ------------------------------ */

/* For a caller handed the file piece by piece (a network, a viewer's loader),
 * which neither holds it whole nor has a stream to read back:
 *   CtHostOpenPush, then CtHostPushBytes for each piece as it comes. Once the
 *   header is in, the file is open (CtHostGetInfo, CtHostImportSize work);
 *   CtHostImportPush then starts the import, whose rows come during it and
 *   the pushes that follow; CtHostPushEnd when no more comes. CtHostCloseFile
 *   at any time cancels.
 * Stored by rows, rows come in the file's order soon after the bytes they
 * need are in (in the pushes that follow; every one by the push that brings
 * the file's last byte, or by CtHostPushEnd), and the library keeps only a
 * few MiB whatever the file's size (the import runs on a thread of its own,
 * fed through a ring). Stored by columns, or asked top first of a file
 * stored bottom first, the import needs every byte: they are held and the
 * rows come with the last one (so too where no thread can be started).
 * Bytes pushed before CtHostImportPush are held until then, so start the
 * import as soon as the file is open. The row and progress functions are
 * called on the caller's thread, inside these calls, never after they
 * return. A failure sticks: every later push call repeats it. */
#define CTHOST_PUSH_MORE 1 /* not a failure: the pushed file needs more bytes */

/* Closes what is open and starts a pushed file. */
CTHOST_API int CtHostOpenPush(CTHOST* pHost);
/* The file's next cbBytes bytes, used or copied before the call returns;
 * bytes past the header's size are not the file's and are dropped.
 * CTHOST_PUSH_MORE while the header or the import needs more; CTHOST_OK once
 * the file is open and no import is asked for, or once the import has
 * delivered its last row; or the failure (a bad header, the row function
 * refusing, ...). */
CTHOST_API int CtHostPushBytes(CTHOST* pHost, const void* pBytes, size_t cbBytes);
/* The import of the open pushed file, once: the request as for
 * CtHostImport, each row once; CTHOST_PUSH_MORE, CTHOST_OK when every row
 * came (from the bytes already in), or the failure. */
CTHOST_API int CtHostImportPush(CTHOST* pHost, const CTHOST_IMPORT* pRequest,
                                CTHOST_ROWPROC pfnRow, void* pUser);
/* The same into the caller's buffer, laid out as for CtHostImportToBuffer:
 * the rows are written there by the library's thread while the pushes go
 * on, so the buffer is the library's until the import ends, failed or
 * cancelled included, but for the rows it has told of: pfnRow (null: none)
 * hears each row once it is in the buffer (pPixels points at it), on the
 * caller's thread, as for CtHostImportPush. The buffer's pages may be made
 * resident ahead of the rows (never written) so a new buffer's page faults
 * fall on the caller's thread. */
CTHOST_API int CtHostImportPushToBuffer(CTHOST* pHost, const CTHOST_IMPORT* pRequest,
                                        void* pBuffer, ptrdiff_t cbStride,
                                        CTHOST_ROWPROC pfnRow, void* pUser);
/* No more bytes come: the import finishes, and CTHOST_OK when every row
 * came. A file cut short fails as a short path would open (CTHOST_ERR_TRUNCATED
 * saying how short, CTHOST_ERR_SHORTHEADER, ...), but for CtHostAllowTruncated,
 * where the rest reads as no ink. Without an import, the file then stays open
 * with every byte held, for CtHostImport and CtHostImportToBuffer. */
CTHOST_API int CtHostPushEnd(CTHOST* pHost);

/* ---- Export ----------------------------------------------------------- */

/* Fill row nRow (from the top) with nWidth pixels of the export's depth;
 * return 0 to stop (CTHOST_ERR_STOPPED). Rows are asked for top first,
 * each once. */
typedef int (*CTHOST_GETROWPROC)(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t nWidth);
/* Write all cbBytes; return 1, or 0 on failure (CTHOST_ERR_WRITE). */
typedef int (*CTHOST_WRITEPROC)(void* pUser, const void* pBytes, int64_t cbBytes);

/* 72 pixels per inch, in pixels per 1000 metres */
#define CTHOST_DEFAULT_RESOLUTION 2834645

typedef struct CTHOST_EXPORT {
  int32_t nWidth;
  int32_t nHeight;
  int32_t nDepth;            /* 8 grey, 24 RGB, 32 CMYK ink */
  int32_t nXResolution;      /* pixels per 1000 metres; 0: CTHOST_DEFAULT_RESOLUTION */
  int32_t nYResolution;
  const char* pszName;       /* the header's name, UTF-8; null: none */
  const uint8_t* pPalette;   /* depth 8: 256 red, green, blue entries that must be grey
                                (CTHOST_ERR_PALETTE otherwise), rows then hold indices;
                                null: rows hold grey levels */
} CTHOST_EXPORT;

/* Pixels per inch or per centimetre as the filter's unit; CTHOST_ERR_RESOLUTION
 * in the return when the value is not positive or does not fit. */
CTHOST_API int CtHostResolutionFromPerInch(double dPerInch, int32_t* pnPerKm);
CTHOST_API int CtHostResolutionFromPerCentimetre(double dPerCm, int32_t* pnPerKm);
/* Pixels per metre (as PNG states them): a whole number per inch when the
 * value is that number's rounding (2835 is 72 per inch), else exactly. */
CTHOST_API int CtHostResolutionFromPerMetre(uint32_t nPerMetre, int32_t* pnPerKm);
CTHOST_API double CtHostPerInchFromResolution(int32_t nPerKm);

/* To a path (UTF-8) through a temporary file beside it, renamed into place
 * only when the export succeeds; an existing file is kept unless bReplace. */
CTHOST_API int CtHostExportPath(CTHOST* pHost, const CTHOST_EXPORT* pRequest,
                                CTHOST_GETROWPROC pfnGetRow, void* pUser, const char* pszPath,
                                int bReplace);
/* To the caller's write function. */
CTHOST_API int CtHostExportStream(CTHOST* pHost, const CTHOST_EXPORT* pRequest,
                                  CTHOST_GETROWPROC pfnGetRow, void* pRowUser,
                                  CTHOST_WRITEPROC pfnWrite, void* pWriteUser);


/* ---- Colour ----------------------------------------------------------- */

/* An optional colour conversion through ICC profiles, set on the handle for
 * the imports and exports that follow. Without a CMYK profile (the default)
 * nothing is converted: RGB is the filter's own sum of inks and CMYK made
 * from RGB its own complement. With one, the CMYK profile describes the
 * press the file's inks are separated for, and:
 *   import of a colour file at depth 24: the inks converted to the RGB profile;
 *   import of a colour file at depth 8: the inks converted to the grey profile;
 *   export at depth 24 (RGB rows) or 8 (grey rows): the rows converted to the
 *     CMYK profile's separations (its own black generation), written as a
 *     CMYK file.
 * A grey file and depth 32 keep their inks. */
#define CTHOST_PROFILE_CMYK 0 /* the file's inks; none by default */
#define CTHOST_PROFILE_RGB 1  /* RGB rows; sRGB by default (built in) */
#define CTHOST_PROFILE_GREY 2 /* grey rows; by default built in: sRGB's tone curve, D50 white */

#define CTHOST_INTENT_PERCEPTUAL 0
#define CTHOST_INTENT_RELATIVE 1 /* the default, with black-point compensation */
#define CTHOST_INTENT_SATURATION 2
#define CTHOST_INTENT_ABSOLUTE 3

/* The profile of a role from an ICC file (UTF-8 path) or from bytes (copied);
 * a null path or null bytes gives the role its default back. A profile that
 * cannot be read, or whose colour space is not the role's, fails with
 * CTHOST_ERR_PROFILE and a sentence naming it; the role then keeps what it
 * had. */
CTHOST_API int CtHostSetProfilePath(CTHOST* pHost, int nRole, const char* pszPath);
CTHOST_API int CtHostSetProfileMemory(CTHOST* pHost, int nRole, const void* pBytes, size_t cbBytes);
/* CTHOST_INTENT_*, and black-point compensation on (1, the default) or off. */
CTHOST_API int CtHostSetIntent(CTHOST* pHost, int nIntent);
CTHOST_API int CtHostSetBlackPointCompensation(CTHOST* pHost, int bOn);

/* The ICC bytes of the role's profile as used (a default's too), to embed in
 * what a program writes: *pcbProfile gets their size, and with pBuffer of at
 * least that size, the bytes. 0 bytes for CMYK when none is set. */
CTHOST_API int CtHostGetProfile(CTHOST* pHost, int nRole, void* pBuffer, size_t cbBuffer,
                                size_t* pcbProfile);
/* The role's profile in words, for a verbose line: its description and where
 * it came from ("Coated FOGRA39 (press.icc)", "sRGB (built in)"); "" for no
 * CMYK profile or a bad role. Valid until the role changes. */
CTHOST_API const char* CtHostProfileName(CTHOST* pHost, int nRole);

/* The conversion an import or export makes, run by the caller on rows of its
 * own (a program that converts on its own threads imports the inks at depth
 * 32): from depth 32 to 24 or 8, or from 24 or 8 to 32; and from CIELAB rows
 * (CTHOST_DEPTH_LAB, D50: L 0 to 255 for 0 to 100, a and b offset by 128) to
 * the RGB profile (24, no CMYK profile needed) or to the ink (32), for a
 * program reading Lab images. CtHostPrepareColour builds it
 * (CTHOST_ERR_PROFILE when the profiles cannot make it, CTHOST_ERR_STATE
 * without a CMYK profile); CtHostConvertColour then may run on any number of
 * threads at once, until the handle's colour settings change or it is
 * destroyed. CtHostConvertColour records no failure on the handle. */
#define CTHOST_DEPTH_LAB 124 /* three bytes a pixel, as above */
CTHOST_API int CtHostPrepareColour(CTHOST* pHost, int nFromDepth, int nToDepth);
CTHOST_API int CtHostConvertColour(const CTHOST* pHost, int nFromDepth, int nToDepth, const uint8_t* pIn,
                                   uint8_t* pOut, int32_t nPixels);

#ifdef __cplusplus
}
#endif

#endif /* CTHOST_H */
