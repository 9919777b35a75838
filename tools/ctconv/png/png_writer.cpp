// PNG files: libpng writes the signature and the header chunks; the image
// data is deflated in blocks of rows on whichever thread is free
// (png_blocks.cpp) and each block goes out as an IDAT chunk in order, a
// bounded number of blocks in flight.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/ctconv/image/encode_pool.h"
#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/png/png_blocks.h"
#include "tools/ctconv/png/png_error.h"
#include "tools/ctconv/image/resolution.h"

namespace {

// Rows a block gathers: about this many bytes.
constexpr size_t kBlockBytes = 1 << 20;
// zlib's first level with lazy matching: on photographs within 1 % of the
// size of its default 6, in half to two thirds of the time (levels 1 to 3 are 15 %
// larger).
constexpr int kDefaultLevel = 4;

bool WritePngInfo(png_structp pPng, png_infop pInfo, const IMAGEINFO& info, FILE* pStream) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_init_io(pPng, pStream);
  png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(info.nWidth), static_cast<png_uint_32>(info.nHeight),
               8, info.kind == PIXELKIND::GREY ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(pPng, pInfo, PerMetreFromCt(info.nXResolution), PerMetreFromCt(info.nYResolution),
               PNG_RESOLUTION_METER);
  if (!info.iccProfile.empty()) {
    png_set_iCCP(pPng, pInfo, "ICC profile", PNG_COMPRESSION_TYPE_BASE, info.iccProfile.data(),
                 static_cast<png_uint_32>(info.iccProfile.size()));
  }
  png_write_info(pPng, pInfo);
  return true;
}

bool WritePngChunk(png_structp pPng, const char* pszName, const uint8_t* pData, size_t cbData) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_write_chunk(pPng, reinterpret_cast<png_const_bytep>(pszName), pData, cbData);
  return true;
}

bool FlushPng(png_structp pPng) {
  if (setjmp(png_jmpbuf(pPng)) != 0) return false;
  png_write_flush(pPng);
  return true;
}

class PNGWRITER : public IMAGEWRITER {
 public:
  PNGWRITER(const IMAGEINFO& info, const WRITEOPTIONS& options)
      : IMAGEWRITER(info),
        m_nLevel(options.nLevel > 0 ? options.nLevel : kDefaultLevel),
        m_nThreads(std::max(1, options.nThreads)),
        m_pConversion(options.pConversion) {}
  ~PNGWRITER() override {
    m_pool.reset();
    if (m_pPng != nullptr) png_destroy_write_struct(&m_pPng, &m_pInfo);
  }

  CTCONVSTATUS Start(FILE* pStream) {
    m_pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_error, OnPngError, OnPngWarning);
    if (m_pPng == nullptr) return MakeStatus(CTCONV_NOMEMORY);
    m_pInfo = png_create_info_struct(m_pPng);
    if (m_pInfo == nullptr) return MakeStatus(CTCONV_NOMEMORY);
    if (!WritePngInfo(m_pPng, m_pInfo, m_info, pStream)) return Failure();
    const size_t cbRow = m_info.Stride();
    // Blocks of about kBlockBytes as the rows wait in the ring, converted or not.
    m_nRowsPerBlock = static_cast<uint32_t>(
        std::min<size_t>(std::max<size_t>(1, kBlockBytes / GivenRowBytes()), static_cast<size_t>(m_info.nHeight)));
    size_t nSlots = 1;
    PlanPool(m_nThreads, (static_cast<uint64_t>(m_info.nHeight) + m_nRowsPerBlock - 1) / m_nRowsPerBlock,
             &m_nThreads, &nSlots);
    m_blocks.resize(nSlots);
    for (int i = 0; i < m_nThreads; ++i) m_encoders.emplace_back(new PNGBLOCKENCODER(cbRow, m_info.Channels(), m_nLevel));
    m_converted.resize(static_cast<size_t>(m_nThreads));
    m_pool.reset(new ENCODEPOOL(m_nThreads, nSlots, [this](size_t nSlot, int nThread) {
      PNGBLOCK& block = m_blocks[nSlot];
      if (m_pConversion == nullptr) {
        m_encoders[static_cast<size_t>(nThread)]->Encode(&block);
        return;
      }
      // Converted into the thread's own rows, so the ring holds the given
      // rows alone; the context rows again, as their block may not be yet.
      std::vector<uint8_t>& converted = m_converted[static_cast<size_t>(nThread)];
      const uint32_t nRows = block.nContextRows + block.nRows;
      converted.resize(m_info.Stride() * nRows);
      m_pConversion->convert(block.given.data(), converted.data(), m_info.nWidth * static_cast<int32_t>(nRows));
      block.rows.swap(converted);
      m_encoders[static_cast<size_t>(nThread)]->Encode(&block);
      block.rows.swap(converted);
    }));
    Held(m_blocks[0]).resize(GivenRowBytes() * m_nRowsPerBlock);
    return {};
  }

 protected:
  CTCONVSTATUS WriteNextRow(int32_t nRow, const uint8_t* pRow) override {
    const size_t cbRow = GivenRowBytes();
    PNGBLOCK& block = m_blocks[m_pool->Filling()];
    std::memcpy(Held(block).data() + cbRow * (block.nContextRows + block.nRows), pRow, cbRow);
    ++block.nRows;
    const bool bLast = nRow + 1 == m_info.nHeight;
    if (block.nRows < m_nRowsPerBlock && !bLast) return {};
    block.bLast = bLast;
    if (m_pool->Submit()) {
      CTCONVSTATUS status = WriteOldest();
      if (!status.Ok()) return status;
    }
    if (bLast) return {};
    // The next block starts with the rows above it that prime it; with one
    // slot it is this block, its last rows moved to its start.
    const uint32_t nHeld = block.nContextRows + block.nRows;
    const uint32_t nContext = std::min(ContextRowsFor(m_info.Stride(), static_cast<uint32_t>(nRow + 1)), nHeld);
    PNGBLOCK& next = m_blocks[m_pool->Filling()];
    Held(next).resize(cbRow * (nContext + m_nRowsPerBlock));
    std::memmove(Held(next).data(), Held(block).data() + cbRow * (nHeld - nContext), cbRow * nContext);
    next.nContextRows = nContext;
    next.nRows = 0;
    return {};
  }

  CTCONVSTATUS FinishImage() override {
    while (m_pool->InFlight() > 0) {
      CTCONVSTATUS status = WriteOldest();
      if (!status.Ok()) return status;
    }
    m_pool.reset();
    if (!WritePngChunk(m_pPng, "IEND", nullptr, 0) || !FlushPng(m_pPng)) return Failure();
    return {};
  }

 private:
  CTCONVSTATUS Failure() const { return MakeStatus(CTCONV_WRITE, m_error.szText); }
  // Where rows wait for their block's encode: as given when they are converted there.
  std::vector<uint8_t>& Held(PNGBLOCK& block) const { return m_pConversion != nullptr ? block.given : block.rows; }
  size_t GivenRowBytes() const {
    return m_pConversion != nullptr ? static_cast<size_t>(m_info.nWidth) * static_cast<size_t>(m_pConversion->nChannels)
                                    : m_info.Stride();
  }

  CTCONVSTATUS WriteOldest() {
    size_t nSlot = 0;
    const bool bEncoded = m_pool->TakeOldest(&nSlot);
    PNGBLOCK& block = m_blocks[nSlot];
    if (!bEncoded || block.bFailed) return MakeStatus(CTCONV_WRITE, "cannot deflate the image");
    std::vector<uint8_t>& data = block.deflated;
    if (m_bFirstBlock) {
      uint8_t abHeader[2];
      ZlibHeader(m_nLevel, abHeader);
      data.insert(data.begin(), abHeader, abHeader + 2);
      m_bFirstBlock = false;
      m_nAdler = block.nAdler;
    } else {
      m_nAdler = static_cast<uint32_t>(adler32_combine(m_nAdler, block.nAdler, static_cast<z_off_t>(block.cbFiltered)));
    }
    if (block.bLast) {
      const uint8_t abCheck[4] = {static_cast<uint8_t>(m_nAdler >> 24), static_cast<uint8_t>(m_nAdler >> 16),
                                  static_cast<uint8_t>(m_nAdler >> 8), static_cast<uint8_t>(m_nAdler)};
      data.insert(data.end(), abCheck, abCheck + 4);
    }
    if (!WritePngChunk(m_pPng, "IDAT", data.data(), data.size())) return Failure();
    RowsWritten(static_cast<int32_t>(block.nRows));
    return {};
  }

  png_structp m_pPng = nullptr;
  png_infop m_pInfo = nullptr;
  PNGERROR m_error{};
  int m_nLevel;
  int m_nThreads;
  const ROWCONVERSION* m_pConversion;
  uint32_t m_nRowsPerBlock = 1;
  std::vector<PNGBLOCK> m_blocks;  // the ring of slots
  std::vector<std::unique_ptr<PNGBLOCKENCODER>> m_encoders;  // one per thread
  std::vector<std::vector<uint8_t>> m_converted;  // one per thread, with a conversion
  bool m_bFirstBlock = true;
  uint32_t m_nAdler = 1;
  std::unique_ptr<ENCODEPOOL> m_pool;
};

}  // namespace

CTCONVSTATUS StartPngWriter(const IMAGEINFO& info, const WRITEOPTIONS& options, FILE* pStream,
                            std::unique_ptr<IMAGEWRITER>* ppWriter) {
  if (info.kind == PIXELKIND::CMYK) return MakeStatus(CTCONV_DEPTH, "PNG holds no CMYK");
  std::unique_ptr<PNGWRITER> pWriter(new PNGWRITER(info, options));
  CTCONVSTATUS status = pWriter->Start(pStream);
  if (!status.Ok()) return status;
  *ppWriter = std::move(pWriter);
  return {};
}
