// PNG files through libpng, a row at a time.
#include <csetjmp>

#include "tools/ctconv/image_io.h"
#include "tools/ctconv/png_error.h"
#include "tools/ctconv/resolution.h"

namespace {

// libpng reports an error by longjmp to the last setjmp point, which is valid only while the
// function that set it is still running. So this helper and the two below set a point of their own
// for each group of calls, and hold no locals with destructors, which the jump would skip.
bool WritePngInfo(png_structp pPng, png_infop pInfo, const IMAGEINFO& info, FILE* pStream) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_init_io(pPng, pStream);
  png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(info.nWidth), static_cast<png_uint_32>(info.nHeight),
               8, info.kind == PIXELKIND::GREY ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The pHYs chunk takes whole pixels per metre, so 2834646 pixels per 1000 metres (72 per inch)
  // goes out as 2835.
  png_set_pHYs(pPng, pInfo, PerMetreFromCt(info.nXResolution), PerMetreFromCt(info.nYResolution),
               PNG_RESOLUTION_METER);
  png_write_info(pPng, pInfo);
  return true;
}

bool WritePngRow(png_structp pPng, const uint8_t* pRow) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_write_row(pPng, pRow);
  return true;
}

bool EndPngWrite(png_structp pPng) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_write_end(pPng, nullptr);
  return true;
}

class PNGWRITER : public IMAGEWRITER {
 public:
  explicit PNGWRITER(const IMAGEINFO& info) : IMAGEWRITER(info) {}
  ~PNGWRITER() override {
    // Also runs after a Start that failed half way, when m_pInfo may still be null.
    if (m_pPng != nullptr) png_destroy_write_struct(&m_pPng, &m_pInfo);
  }

  CTCONVSTATUS Start(FILE* pStream) {
    // libpng keeps the address of m_error for its handlers, so the object must stay where it is
    // until the write struct is destroyed.
    m_pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_error, OnPngError, OnPngWarning);
    if (m_pPng == nullptr) return MakeStatus(FLTERR_NOMEMORY);
    m_pInfo = png_create_info_struct(m_pPng);
    if (m_pInfo == nullptr) return MakeStatus(FLTERR_NOMEMORY);
    if (!WritePngInfo(m_pPng, m_pInfo, m_info, pStream)) return Failure();
    return {};
  }

 protected:
  CTCONVSTATUS WriteNextRow(int32_t, const uint8_t* pRow) override {
    return WritePngRow(m_pPng, pRow) ? CTCONVSTATUS{} : Failure();
  }
  CTCONVSTATUS FinishImage() override { return EndPngWrite(m_pPng) ? CTCONVSTATUS{} : Failure(); }

 private:
  CTCONVSTATUS Failure() const { return MakeStatus(CTCONV_WRITE, m_error.szText); }

  png_structp m_pPng = nullptr;
  png_infop m_pInfo = nullptr;
  PNGERROR m_error{};
};

}  // namespace

CTCONVSTATUS StartPngWriter(const IMAGEINFO& info, FILE* pStream, std::unique_ptr<IMAGEWRITER>* ppWriter) {
  // Refused here because WritePngInfo would label any kind but GREY as RGB.
  if (info.kind == PIXELKIND::CMYK) return MakeStatus(CTCONV_DEPTH, "PNG holds no CMYK");
  std::unique_ptr<PNGWRITER> pWriter(new PNGWRITER(info));
  CTCONVSTATUS status = pWriter->Start(pStream);
  // A writer that failed to start is destroyed here and *ppWriter stays as it was.
  if (!status.Ok()) return status;
  *ppWriter = std::move(pWriter);
  return {};
}
