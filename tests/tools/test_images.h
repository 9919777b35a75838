// What the ctconv tests need around the program: running it, a scratch
// directory, readers of its outputs, and a reference decoder of CT files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels as the tests compare them: rows from the top, 8-bit samples.
struct PIXELS {
  int nWidth = 0;
  int nHeight = 0;
  int nChannels = 0;  // 1 grey, 3 RGB, 4 CMYK ink
  std::vector<uint8_t> samples;
  double dXResolution = 0;  // as the file states it (per inch for TIFF, per metre for PNG)
  double dYResolution = 0;

  const uint8_t* At(int x, int y) const {
    return &samples[(static_cast<size_t>(y) * nWidth + x) * nChannels];
  }
};

struct RUNRESULT {
  int nExitStatus = -1;
  std::string out;
  std::string err;
  long nPeakKiB = -1;        // peak resident memory, where measured
  double dCpuSeconds = -1;   // processor time, where measured
};

// Runs ctconv with the arguments; with nAddressSpaceKiB, in an address space
// of that many KiB (not on Windows).
RUNRESULT RunCtconv(const std::vector<std::string>& args, long nAddressSpaceKiB = 0);
// As RunCtconv, within nCpuSeconds of processor time, its peak resident
// memory and processor time measured (not on Windows).
RUNRESULT RunCtconvMeasured(const std::vector<std::string>& args, int nCpuSeconds);
// Standard input from a file through a pipe ("": empty), standard output
// through a pipe into a file.
RUNRESULT RunCtconvPiped(const std::vector<std::string>& args, const std::string& inputPath,
                         const std::string& outputPath);

// A fresh directory for one test, removed with everything in it.
class SCRATCHDIR {
 public:
  SCRATCHDIR();
  ~SCRATCHDIR();
  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Path() const { return m_path; }
  std::vector<std::string> Entries() const;  // names, hidden ones included

 private:
  std::string m_path;
};

std::string SamplePath(const std::string& name);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

PIXELS ReadTiffPixels(const std::string& path);  // 8-bit contiguous grey, RGB or CMYK
PIXELS ReadPngPixels(const std::string& path);   // 8-bit grey or RGB
PIXELS ReadPnmPixels(const std::string& path);   // P5, P6, P7 with maxval 255

// A PNG chunk: length, type, data, CRC.
void AppendPngChunk(std::vector<uint8_t>* pFile, const char* pszType, const std::vector<uint8_t>& data);

void WritePngPixels(const std::string& path, const PIXELS& pixels, int nBitDepth,
                    bool bPalette);
// Contiguous and uncompressed unless asked; one strip holds all rows when compressed.
struct TIFFLAYOUT {
  bool bSeparatePlanes = false;
  bool bCompressed = false;  // LZW
};
void WriteTiffPixels(const std::string& path, const PIXELS& pixels, const TIFFLAYOUT& layout = {});

// One page of a TIFF file as the tests write it with libtiff: samples as
// stored (rows in the file's order), 8 or 16 bits, in strips of nRowsPerStrip
// rows or in tiles, together or in planes.
struct TIFFPAGE {
  int nWidth = 0;  // as stored
  int nHeight = 0;
  int nColour = 1;      // 1 grey (min is black), 3 RGB, 4 CMYK ink
  bool bPalette = false;  // 8-bit grey samples are indices: entry i is (i, 255 - i, 7)
  bool bAlpha = false;  // one unassociated alpha sample after the colour ones
  int nBits = 8;
  std::vector<uint16_t> samples;  // row after row, nColour (+ 1) a pixel
  bool bSeparatePlanes = false;
  bool bCompressed = false;  // LZW
  uint32_t nRowsPerStrip = 0;  // 0: libtiff's default
  uint32_t nTileWidth = 0;     // tiles when not 0; multiples of 16
  uint32_t nTileHeight = 0;
  uint16_t nOrientation = 1;
  uint16_t nResolutionUnit = 2;  // 1 none, 2 inch, 3 centimetre
  float fXResolution = 72;
  float fYResolution = 72;
};
// Every page, one directory each.
void WriteTiffPages(const std::string& path, const std::vector<TIFFPAGE>& pages);

struct TIFFRESOLUTION {
  int nUnit = 0;  // 0 when the file states no resolution
  float fX = 0;
  float fY = 0;
};
TIFFRESOLUTION ReadTiffResolution(const std::string& path);

// The image a CT file holds, decoded straight from its bytes by the format's
// geometry: grey levels for black alone, else the ink of each separation.
PIXELS DecodeCt(const std::vector<uint8_t>& file);
// The 24-bit view of a colour file: each channel is the colour sample darkened by black.
PIXELS RgbFromCmykInk(const PIXELS& ink);
std::string CtName(const std::vector<uint8_t>& file);

// A rectangle of the image, inclusive edges.
PIXELS Crop(const PIXELS& image, int nLeft, int nTop, int nRight, int nBottom);

// Nearest-neighbour scaling as the filter's scaled import does it: across a
// row destination pixel j is source pixel ceil((j+1)W/w)-1; rows are picked
// in delivery order from one edge, the first of each group when shrinking.
PIXELS ScaleLikeImport(const PIXELS& image, int nWidth, int nHeight, bool bRowsFromBottom);

// "" when equal, else where the first difference is.
std::string ComparePixels(const PIXELS& expected, const PIXELS& actual);
