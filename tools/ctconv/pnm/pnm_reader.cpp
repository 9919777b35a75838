// Netpbm files by hand, a row at a time: PBM, PGM and PPM (binary P4, P5, P6
// and plain P1, P2, P3) and PAM (P7).
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/pnm/pnm_header.h"
#include "tools/ctconv/pnm/pnm_scanner.h"
#include "tools/ctconv/image/samples.h"

#ifdef _WIN32
#define fseeko _fseeki64
#endif

namespace {

// The first read of a header; a longer one is read again at twice the size.
constexpr size_t kFirstHeaderRead = 4096;

CTCONVSTATUS Truncated() { return MakeStatus(CTCONV_TRUNCATED, "the image data is incomplete"); }

class PNMREADER : public IMAGEREADER {
 public:
  PNMREADER(FILE* pStream, const PNMHEADER& header) : m_pStream(pStream), m_header(header) {}

  CTCONVSTATUS Start() {
    if (!DescribeImage(m_header.nWidth, m_header.nHeight, m_header.kind, &m_info)) {
      return MakeStatus(CTCONV_TOOLARGE);
    }
    if (fseeko(m_pStream, static_cast<int64_t>(m_header.cbHeader), SEEK_SET) != 0) {
      return MakeStatus(CTCONV_OPENINPUT, std::strerror(errno));
    }
    if (m_header.bPlain) {
      m_pPlain.reset(new PNMSCANNER(m_pStream));
    } else if (m_header.bBilevel) {
      m_samples.resize((static_cast<size_t>(m_header.nWidth) + 7) / 8);
    } else {
      m_samples.resize(static_cast<size_t>(m_header.nWidth) * m_header.nDepth * SampleBytes());
    }
    return {};
  }

 protected:
  CTCONVSTATUS ReadNextRow(int32_t, uint8_t* pRow) override {
    const PNMHEADER& header = m_header;
    if (header.bBilevel) return ReadBilevelRow(pRow);
    if (!header.bPlain && header.nMax == 255 && !header.bAlpha) {
      // Bytes as they stand: nothing to scale, no alpha to lay over paper.
      if (std::fread(pRow, 1, m_info.Stride(), m_pStream) != m_info.Stride()) return Truncated();
      return {};
    }
    const size_t cbSamples = m_samples.size();
    if (!header.bPlain && std::fread(m_samples.data(), 1, cbSamples, m_pStream) != cbSamples) {
      return Truncated();
    }
    const uint32_t nColour = static_cast<uint32_t>(m_info.Channels());
    const bool bInk = header.kind == PIXELKIND::CMYK;
    const uint8_t* pIn = m_samples.data();
    uint32_t values[5] = {};
    for (uint32_t x = 0; x < header.nWidth; ++x) {
      for (uint32_t s = 0; s < header.nDepth; ++s) {
        uint32_t nValue = 0;
        if (header.bPlain) {
          if (!m_pPlain->ReadNumber(&nValue)) return Truncated();
        } else if (SampleBytes() == 2) {
          nValue = (uint32_t{pIn[0]} << 8) | pIn[1];
          pIn += 2;
        } else {
          nValue = *pIn++;
        }
        if (nValue > header.nMax) return MakeStatus(CTCONV_BADIMAGE, "a sample exceeds the maximum value");
        values[s] = ScaleSample(nValue, header.nMax);
      }
      const uint8_t byAlpha = header.bAlpha ? static_cast<uint8_t>(values[nColour]) : 255;
      for (uint32_t c = 0; c < nColour; ++c) {
        const uint8_t bySample = static_cast<uint8_t>(values[c]);
        pRow[x * nColour + c] = bInk ? InkOverPaper(bySample, byAlpha) : OverWhite(bySample, byAlpha);
      }
    }
    return {};
  }

 private:
  size_t SampleBytes() const { return m_header.nMax > 255 ? 2 : 1; }

  // PBM: 1 is black.
  CTCONVSTATUS ReadBilevelRow(uint8_t* pRow) {
    const uint32_t nWidth = m_header.nWidth;
    if (m_header.bPlain) {
      for (uint32_t x = 0; x < nWidth; ++x) {
        uint32_t nBit = 0;
        if (!m_pPlain->ReadBit(&nBit)) return m_pPlain->AtEnd() ? Truncated() : MakeStatus(CTCONV_BADIMAGE, "a pixel is not 0 or 1");
        pRow[x] = nBit != 0 ? 0 : 255;
      }
      return {};
    }
    if (std::fread(m_samples.data(), 1, m_samples.size(), m_pStream) != m_samples.size()) return Truncated();
    for (uint32_t x = 0; x < nWidth; ++x) pRow[x] = (m_samples[x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : 255;
    return {};
  }

  FILE* m_pStream;
  PNMHEADER m_header;
  std::vector<uint8_t> m_samples;  // one row as stored, binary files
  std::unique_ptr<PNMSCANNER> m_pPlain;
};

// The header from a prefix of the file long enough that the parse never ran
// into its end (or the whole file).
CTCONVSTATUS ReadHeader(FILE* pStream, PNMHEADER* pHeader) {
  std::vector<uint8_t> prefix;
  for (size_t cbWanted = kFirstHeaderRead;; cbWanted *= 2) {
    const size_t cbHad = prefix.size();
    prefix.resize(cbWanted);
    const size_t cbRead = std::fread(prefix.data() + cbHad, 1, cbWanted - cbHad, pStream);
    if (std::ferror(pStream) != 0) return MakeStatus(CTCONV_OPENINPUT, std::strerror(errno));
    prefix.resize(cbHad + cbRead);
    CTCONVSTATUS status = ParsePnmHeader(prefix.data(), prefix.size(), pHeader);
    if (!pHeader->bReachedEnd || cbHad + cbRead < cbWanted) return status;
  }
}

}  // namespace

CTCONVSTATUS OpenPnmReader(INPUTFILE* pInput, const READOPTIONS& options, std::unique_ptr<IMAGEREADER>* ppReader) {
  PNMHEADER header;
  CTCONVSTATUS status = ReadHeader(pInput->Stream(), &header);
  if (!status.Ok()) return status;
  const uint32_t nColour = static_cast<uint32_t>(header.kind);
  size_t cbImage = 0;
  if (!SizeImage(header.nWidth, header.nHeight, static_cast<int>(nColour), &cbImage)) {
    return MakeStatus(CTCONV_TOOLARGE);
  }
  // The data must be there before any row is read: a binary sample takes one
  // or two bytes, a plain one a digit and a separator (the last needs none);
  // a PBM pixel a bit, rows whole bytes, or as text a digit alone.
  // At most 2^31 pixels of up to five samples: no overflow.
  const uint64_t nSamples = uint64_t{cbImage} / nColour * header.nDepth;
  const uint64_t cbSample = header.nMax > 255 ? 2 : 1;
  uint64_t cbLeast = header.bPlain ? 2 * nSamples - 1 : cbSample * nSamples;
  if (header.bBilevel) cbLeast = header.bPlain ? nSamples : (uint64_t{header.nWidth} + 7) / 8 * header.nHeight;
  const uint64_t cbData = pInput->Size() > header.cbHeader ? pInput->Size() - header.cbHeader : 0;
  if (cbData < cbLeast) return Truncated();
  // A row of samples as stored and one as pixels, and the converter's of it.
  const uint64_t cbRows = uint64_t{header.nWidth} * (header.nDepth * cbSample + 2 * nColour);
  status = CheckWorkingMemory("width " + std::to_string(header.nWidth) + " and height " + std::to_string(header.nHeight),
                              cbRows, options.cbBudget);
  if (!status.Ok()) return status;
  std::unique_ptr<PNMREADER> pReader(new PNMREADER(pInput->Stream(), header));
  status = pReader->Start();
  if (!status.Ok()) return status;
  *ppReader = std::move(pReader);
  return {};
}
