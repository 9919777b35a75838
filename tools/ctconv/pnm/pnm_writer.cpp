// PGM, PPM and PAM files, the header first, then each row as it comes.
#include <cerrno>
#include <cstring>

#include "tools/ctconv/image/image_io.h"

namespace {

CTCONVSTATUS WriteFailure() { return MakeStatus(CTCONV_WRITE, std::strerror(errno)); }

// Rows go out unchanged, since the samples are bytes and the header declares a maximum of 255. The
// stream is borrowed: it must outlive the writer, which does not close it.
class PNMWRITER : public IMAGEWRITER {
 public:
  PNMWRITER(const IMAGEINFO& info, FILE* pStream) : IMAGEWRITER(info), m_pStream(pStream) {}

 protected:
  CTCONVSTATUS WriteNextRow(int32_t, const uint8_t* pRow) override {
    if (std::fwrite(pRow, 1, m_info.Stride(), m_pStream) != m_info.Stride()) return WriteFailure();
    // Reached only once the whole row was accepted by fwrite.
    RowsWritten(1);
    return {};
  }
  CTCONVSTATUS FinishImage() override { return {}; }

 private:
  FILE* m_pStream;
};

}  // namespace

// Writes the header before the writer exists, so rows can follow directly. On failure *ppWriter is
// left alone.
CTCONVSTATUS StartPnmWriter(const IMAGEINFO& info, bool bPam, FILE* pStream,
                            std::unique_ptr<IMAGEWRITER>* ppWriter) {
  int nWritten = 0;
  if (bPam) {
    const char* pszType = info.kind == PIXELKIND::GREY ? "GRAYSCALE" : info.kind == PIXELKIND::RGB ? "RGB" : "CMYK";
    nWritten = std::fprintf(pStream, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                            info.nWidth, info.nHeight, info.Channels(), pszType);
  } else {
    // Comes before any output, so a refused CMYK image leaves nothing in the stream.
    if (info.kind == PIXELKIND::CMYK) return MakeStatus(CTCONV_DEPTH, "PGM and PPM hold no CMYK");
    nWritten = std::fprintf(pStream, "%s\n%d %d\n255\n", info.kind == PIXELKIND::GREY ? "P5" : "P6",
                            info.nWidth, info.nHeight);
  }
  if (nWritten < 0) return WriteFailure();
  ppWriter->reset(new PNMWRITER(info, pStream));
  return {};
}
