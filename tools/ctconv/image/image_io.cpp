/*
 * Keeps the row protocol that readers and writers share, and picks the concrete reader or writer
 * for a format. The public calls count rows and keep the first failure, then pass the row to the
 * subclass, which therefore sees rows in order and none after a failure. A writer must be given
 * exactly nHeight rows before Finish.
 */
#include "tools/ctconv/image/image_io.h"

CTCONVSTATUS IMAGEREADER::ReadRow(uint8_t* pRow) {
  if (!m_failure.Ok()) return m_failure;
  if (m_nNextRow >= m_info.nHeight) return m_failure = MakeStatus(CTCONV_BADIMAGE, "no rows left");
  CTCONVSTATUS status = ReadNextRow(m_nNextRow, pRow);
  if (!status.Ok()) return m_failure = std::move(status);
  // Counted only after success, so m_nNextRow is both the next row to ask for and the number
  // delivered.
  ++m_nNextRow;
  return {};
}

CTCONVSTATUS IMAGEWRITER::WriteRow(const uint8_t* pRow) {
  if (!m_failure.Ok()) return m_failure;
  if (m_nNextRow >= m_info.nHeight) return m_failure = MakeStatus(CTCONV_WRITE, "more rows than the image has");
  CTCONVSTATUS status = WriteNextRow(m_nNextRow, pRow);
  if (!status.Ok()) return m_failure = std::move(status);
  ++m_nNextRow;
  return {};
}

CTCONVSTATUS IMAGEWRITER::Finish() {
  if (!m_failure.Ok()) return m_failure;
  // Checked before FinishImage, so a subclass never completes an image that lacks rows.
  if (m_nNextRow != m_info.nHeight) return m_failure = MakeStatus(CTCONV_WRITE, "rows missing");
  CTCONVSTATUS status = FinishImage();
  if (!status.Ok()) m_failure = status;
  return status;
}

void IMAGEWRITER::RowsWritten(int32_t nRows) {
  m_nRowsWritten += nRows;
  if (m_pnProgress == nullptr) return;
  // The product is taken in 64 bits because rows times 100 passes the int32 range above about 21
  // million rows. 150 of 200 rows stores 75. Relaxed order is enough, as the number publishes no
  // other data.
  m_pnProgress->store(static_cast<int>(int64_t{m_nRowsWritten} * 100 / m_info.nHeight), std::memory_order_relaxed);
}

CTCONVSTATUS OpenImageReader(INPUTFILE* pInput, int32_t nPage, const READOPTIONS& options,
                             std::unique_ptr<IMAGEREADER>* ppReader) {
  const FORMAT format = pInput->Format();
  if (format == FORMAT::TIFF) return OpenTiffReader(pInput, nPage, options, ppReader);
  // Only TIFF takes a page number. CT and unknown inputs pass this test so that they fail below
  // for their own reason, whatever page was asked for.
  if (nPage != 0 && (format == FORMAT::PNG || format == FORMAT::PAM)) {
    return MakeStatus(CTCONV_PAGE, "the file has 1 page, 0");
  }
  switch (format) {
    case FORMAT::PNG: return OpenPngReader(pInput, options, ppReader);
    case FORMAT::PAM: return OpenPnmReader(pInput, options, ppReader);
    case FORMAT::CT: return MakeStatus(CTCONV_BOTHCT);
    default: return MakeStatus(CTCONV_UNKNOWNINPUT, pInput->Size() == 0 ? "the file is empty" : "");
  }
}

CTCONVSTATUS StartImageWriter(FORMAT format, const IMAGEINFO& info, const WRITEOPTIONS& options, FILE* pStream,
                              std::unique_ptr<IMAGEWRITER>* ppWriter) {
  switch (format) {
    case FORMAT::TIFF: return StartTiffWriter(info, options, pStream, ppWriter);
    case FORMAT::PNG: return StartPngWriter(info, options, pStream, ppWriter);
    case FORMAT::PPM:
    case FORMAT::PGM:
    // The writer is not told which of the three names was chosen; only the flag separates them
    // from PAM.
    case FORMAT::PNM: return StartPnmWriter(info, false, pStream, ppWriter);
    case FORMAT::PAM: return StartPnmWriter(info, true, pStream, ppWriter);
    default: return MakeStatus(CTCONV_OUTPUTFORMAT);
  }
}
