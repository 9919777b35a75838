// Readers and writers of the everyday formats, a row at a time so no image
// is ever held whole. A reader is opened, describes the image and hands out
// its rows from the top; a writer is started with the description and takes
// the rows from the top, then is finished. Readers give 8-bit grey, RGB or
// CMYK: deeper samples are scaled to 8 bits, palettes expanded, alpha laid
// over white paper.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "tools/ctconv/command/errors.h"
#include "tools/ctconv/image/budget.h"
#include "tools/ctconv/image/formats.h"
#include "tools/ctconv/image/image.h"
#include "tools/ctconv/platform/input_file.h"
#include "tools/ctconv/command/write_options.h"

class IMAGEREADER {
 public:
  IMAGEREADER(const IMAGEREADER&) = delete;
  IMAGEREADER& operator=(const IMAGEREADER&) = delete;
  virtual ~IMAGEREADER() = default;

  const IMAGEINFO& Info() const { return m_info; }
  // Pages of the file (TIFF directories), one for the other formats.
  int32_t Pages() const { return m_nPages; }

  // The next row from the top into pRow, Info().Stride() bytes. A failure
  // sticks: every later call returns it again.
  CTCONVSTATUS ReadRow(uint8_t* pRow);

 protected:
  IMAGEREADER() = default;
  // Row nRow, asked for once each, from 0 up.
  virtual CTCONVSTATUS ReadNextRow(int32_t nRow, uint8_t* pRow) = 0;

  IMAGEINFO m_info;
  int32_t m_nPages = 1;

 private:
  int32_t m_nNextRow = 0;
  CTCONVSTATUS m_failure;
};

class IMAGEWRITER {
 public:
  IMAGEWRITER(const IMAGEWRITER&) = delete;
  IMAGEWRITER& operator=(const IMAGEWRITER&) = delete;
  virtual ~IMAGEWRITER() = default;

  const IMAGEINFO& Info() const { return m_info; }

  // The next row from the top, Info().Stride() bytes. A failure sticks.
  CTCONVSTATUS WriteRow(const uint8_t* pRow);
  // After the last row: what the format keeps for its end.
  CTCONVSTATUS Finish();

  // Progress 0 to 100 into *pnPercent by the rows in the file, which may lag
  // the rows given while they are being compressed.
  void SetProgress(std::atomic<int>* pnPercent) { m_pnProgress = pnPercent; }

 protected:
  explicit IMAGEWRITER(const IMAGEINFO& info) : m_info(info) {}
  // Row nRow, given once each, from 0 up.
  virtual CTCONVSTATUS WriteNextRow(int32_t nRow, const uint8_t* pRow) = 0;
  virtual CTCONVSTATUS FinishImage() = 0;
  // nRows more rows are in the file.
  void RowsWritten(int32_t nRows);

  IMAGEINFO m_info;

 private:
  int32_t m_nNextRow = 0;
  int32_t m_nRowsWritten = 0;
  std::atomic<int>* m_pnProgress = nullptr;
  CTCONVSTATUS m_failure;
};

// How a reader may decode: threads for one file where its format allows
// (TIFF strips), and the working memory it may take, checked before it
// allocates for what the file claims.
struct READOPTIONS {
  int nThreads = 1;
  uint64_t cbBudget = kDefaultMemoryBudget;
};

// A TIFF, PNG or PNM input by its content, on page nPage (from 0). The
// input's stream must outlive the reader.
CTCONVSTATUS OpenImageReader(INPUTFILE* pInput, int32_t nPage, const READOPTIONS& options,
                             std::unique_ptr<IMAGEREADER>* ppReader);
CTCONVSTATUS OpenTiffReader(INPUTFILE* pInput, int32_t nPage, const READOPTIONS& options,
                            std::unique_ptr<IMAGEREADER>* ppReader);
CTCONVSTATUS OpenPngReader(INPUTFILE* pInput, const READOPTIONS& options, std::unique_ptr<IMAGEREADER>* ppReader);
CTCONVSTATUS OpenPnmReader(INPUTFILE* pInput, const READOPTIONS& options, std::unique_ptr<IMAGEREADER>* ppReader);

// A writer of the format to the stream; the stream must outlive it.
CTCONVSTATUS StartImageWriter(FORMAT format, const IMAGEINFO& info, const WRITEOPTIONS& options, FILE* pStream,
                              std::unique_ptr<IMAGEWRITER>* ppWriter);
// Grey, RGB or CMYK (separated, ink), compressed as the options say, with the
// resolution in pixels per inch.
CTCONVSTATUS StartTiffWriter(const IMAGEINFO& info, const WRITEOPTIONS& options, FILE* pStream,
                             std::unique_ptr<IMAGEWRITER>* ppWriter);
// Grey or RGB, with the resolution in pixels per metre; deflated on the
// options' threads at their level.
CTCONVSTATUS StartPngWriter(const IMAGEINFO& info, const WRITEOPTIONS& options, FILE* pStream,
                            std::unique_ptr<IMAGEWRITER>* ppWriter);
// P5 for grey, P6 for RGB; bPam writes P7 with the tuple type (CMYK holds ink).
CTCONVSTATUS StartPnmWriter(const IMAGEINFO& info, bool bPam, FILE* pStream,
                            std::unique_ptr<IMAGEWRITER>* ppWriter);
