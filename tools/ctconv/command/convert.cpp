#include "tools/ctconv/command/convert.h"

#include <memory>
#include <new>

#include "tools/ctconv/ct/decode_ct.h"
#include "tools/ctconv/ct/encode_ct.h"
#include "tools/ctconv/ct/host_handle.h"
#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/platform/input_file.h"
#include "tools/ctconv/platform/named_file.h"
#include "tools/ctconv/platform/output_file.h"
#include "tools/ctconv/command/paths.h"

namespace {

const char* FormatName(FORMAT format) {
  switch (format) {
    case FORMAT::CT: return "CT";
    case FORMAT::TIFF: return "TIFF";
    case FORMAT::PNG: return "PNG";
    case FORMAT::PPM: return "PPM";
    case FORMAT::PGM: return "PGM";
    case FORMAT::PNM: return "PNM";
    case FORMAT::PAM: return "PAM";
    default: return "unknown";
  }
}

const char* DepthName(int nDepth) { return nDepth == 8 ? "grey" : nDepth == 24 ? "RGB" : "CMYK"; }

// "640 x 480 RGB"
std::string SizeText(int32_t nWidth, int32_t nHeight, int nDepth) {
  return std::to_string(nWidth) + " x " + std::to_string(nHeight) + " " + DepthName(nDepth);
}

// How an image output was compressed, for -v.
std::string CompressionText(FORMAT format, const WRITEOPTIONS& write) {
  const std::string level = write.nLevel > 0 ? " level " + std::to_string(write.nLevel) : "";
  if (format == FORMAT::TIFF) {
    const bool bLevelled = write.compression == TIFFCOMPRESSION::DEFLATE || write.compression == TIFFCOMPRESSION::ZSTD;
    return std::string(", ") + CompressionName(write.compression) + (bLevelled ? level : "");
  }
  return format == FORMAT::PNG ? ", deflate" + level : "";
}

// The header name a CT output gets, and the warning when it does not fit.
void CheckHeaderName(const std::string& output, const std::string& name, JOBREPORT* pReport) {
  const int32_t cbName = CtHostHeaderNameBytes(name.c_str());
  if (cbName < 0) {
    pReport->warnings.push_back("warning: " + output + ": the name \"" + name +
                                "\" cannot be written in the locale's character set; the header's name is left empty");
  } else if (cbName > CTHOST_NAME_SIZE) {
    pReport->warnings.push_back("warning: " + output + ": the name \"" + name + "\" takes " + std::to_string(cbName) +
                                " bytes, and the header keeps the first " + std::to_string(CTHOST_NAME_SIZE) +
                                " (whole characters)");
  }
}

// An input the filter refused as a CT file that is one of the image formats.
bool IsImageFile(FORMAT format) {
  return format == FORMAT::TIFF || format == FORMAT::PNG || format == FORMAT::PAM;
}

// The profile an image carries, named for -v: its description, as a handle
// of its own reads it (the conversion's handle keeps its own settings).
std::string EmbeddedProfileText(const IMAGEINFO& image) {
  if (image.iccProfile.empty()) return "";
  const int nRole = image.kind == PIXELKIND::CMYK ? CTHOST_PROFILE_CMYK
                    : image.kind == PIXELKIND::RGB ? CTHOST_PROFILE_RGB
                                                   : CTHOST_PROFILE_GREY;
  HOSTHANDLE host;
  if (!CreateHost(&host).Ok()) return "";
  if (CtHostSetProfileMemory(host.get(), nRole, image.iccProfile.data(), image.iccProfile.size()) != CTHOST_OK) {
    return ", an embedded profile that cannot be used (" + std::string(CtHostErrorMessage(host.get())) + ")";
  }
  return std::string(", embedded profile ") + CtHostProfileName(host.get(), nRole);
}

// NAME-N.ext for page N of NAME.ext, as other converters name the pages.
std::string PageOutputName(const std::string& output, int32_t nPage) {
  const size_t nDot = output.find_last_of('.');
  const size_t nSlash = output.find_last_of("/\\");
  const size_t nAt = nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash) ? output.size() : nDot;
  return output.substr(0, nAt) + "-" + std::to_string(nPage) + output.substr(nAt);
}

// One image as a CT file, through a temporary output. The header name is the
// output's stem; on standard output the input's, if it has one.
CTCONVSTATUS EncodeToFile(CTHOST* pHost, IMAGEREADER* pReader, const std::string& output,
                          const std::string& defaultName, const OPTIONS& options, std::atomic<int>* pnProgress,
                          JOBREPORT* pReport) {
  // The temporary output first: an unwritable place fails before any work.
  OUTPUTFILE out;
  CTCONVSTATUS status = out.Create(output, options.bForce);
  if (!status.Ok()) return status;
  EXPORTREQUEST request;
  request.nDepth = options.nDepth;
  request.name = options.bName ? options.name : output != "-" ? StemOfPath(output) : defaultName;
  if (!options.bName) CheckHeaderName(output, request.name, pReport);  // --name is judged once, before the run
  status = ApplyColourOptions(pHost, options.colour);
  if (!status.Ok()) return status;
  std::string colour;
  int nDepth = 0;
  status = EncodeImageAsCt(pHost, pReader, request, out.Stream(), pnProgress, &colour, &nDepth);
  if (status.Ok()) status = out.Commit();
  if (!status.Ok()) return status;
  const IMAGEINFO& image = pReader->Info();
  if (colour.empty() && options.colour.Managed()) {
    colour = nDepth == 8 ? ", grey, no colour conversion" : ", the inks as they are";
  }
  pReport->outputs.push_back({output, std::string("CT, ") + SizeText(image.nWidth, image.nHeight, nDepth) +
                                          ", name \"" + request.name + "\"" + colour});
  return {};
}

// An image file as CT: the page asked for; else every page of a file of
// several, page N as NAME-N.ct, each on its own (one that fails is reported,
// the others are written).
CTCONVSTATUS ConvertImage(CTHOST* pHost, INPUTFILE* pFile, const std::string& output,
                          const OPTIONS& options, std::atomic<int>* pnProgress, JOBREPORT* pReport) {
  std::unique_ptr<IMAGEREADER> pReader;
  READOPTIONS readOptions;
  readOptions.nThreads = options.write.nThreads;
  readOptions.cbBudget = options.cbMaxMemory;
  CTCONVSTATUS status = OpenImageReader(pFile, options.nPage < 0 ? 0 : options.nPage, readOptions, &pReader);
  if (!status.Ok()) return status;
  const int32_t nPages = pReader->Pages();
  const IMAGEINFO& image = pReader->Info();
  pReport->read = std::string(FormatName(pFile->Format())) + ", " +
                  SizeText(image.nWidth, image.nHeight, image.Channels() * 8) + (image.bLab ? " (Lab)" : "") +
                  (nPages > 1 ? ", " + std::to_string(nPages) + " pages" : "") +
                  (options.bVerbose ? EmbeddedProfileText(image) : "");
  const std::string defaultName = pFile->Path() == "-" ? "" : StemOfPath(pFile->Path());
  if (options.nPage >= 0 || nPages == 1) {
    return EncodeToFile(pHost, pReader.get(), output, defaultName, options, pnProgress, pReport);
  }
  if (output == "-") {
    return MakeStatus(CTCONV_PAGE, "its " + std::to_string(nPages) + " pages cannot all go to standard output; give --page N");
  }
  CTCONVSTATUS firstFailure;
  for (int32_t nPage = 0; nPage < nPages; ++nPage) {
    const std::string pageOutput = PageOutputName(output, nPage);
    if (nPage > 0) {
      pReader.reset();
      status = OpenImageReader(pFile, nPage, readOptions, &pReader);
    }
    if (status.Ok()) status = EncodeToFile(pHost, pReader.get(), pageOutput, defaultName, options, pnProgress, pReport);
    if (!status.Ok() && firstFailure.Ok()) {
      firstFailure = MakeStatus(status.nCode, "page " + std::to_string(nPage) + " (" + pageOutput + ")" +
                                                  (status.detail.empty() ? "" : ": " + status.detail));
    }
  }
  return firstFailure;
}

CTCONVSTATUS Convert(const JOBSPEC& job, const OPTIONS& options, std::atomic<int>* pnProgress, JOBREPORT* pReport) {
  const std::string& input = job.input;
  const std::string& output = job.output;
  const FORMAT outputFormat = job.outputFormat;
  // Before its name is judged: "x.png/" is no file to write whatever its extension.
  if (output != "-" && IsNamedDirectory(output)) return OutputIsDirectory(output);
  if (outputFormat == FORMAT::UNKNOWN) return MakeStatus(CTCONV_OUTPUTFORMAT);
  INPUTFILE file;
  CTCONVSTATUS status = file.Open(input, options.cbMaxMemory);
  if (!status.Ok()) return status;
  HOSTHANDLE host;
  status = CreateHost(&host);
  if (status.Ok()) status = ApplyColourOptions(host.get(), options.colour);
  if (!status.Ok()) return status;
  if (outputFormat == FORMAT::CT) return ConvertImage(host.get(), &file, output, options, pnProgress, pReport);
  if (options.nPage > 0) return MakeStatus(CTCONV_PAGE, "a CT file has 1 page, 0");

  // The temporary output first: an unwritable place fails before any work.
  OUTPUTFILE out;
  status = out.Create(output, options.bForce);
  if (!status.Ok()) return status;
  IMAGEINFO written;
  bool bConverted = false;
  status = DecodeCtToImage(host.get(), &file, outputFormat, options.import, options.write, options.cbMaxMemory,
                           pnProgress, out.Stream(), &written, &bConverted);
  if (status.nCode == CTHOST_ERR_BADFORMAT && IsImageFile(file.Format())) return MakeStatus(CTCONV_NOTCT);
  CTHOST_INFO info{};
  if (CtHostGetInfo(host.get(), &info) == CTHOST_OK) {
    pReport->read = "CT, " + SizeText(info.nWidth, info.nHeight, info.nDepth == 8 ? 8 : 32) +
                    ((info.nScanDirection & CTHOST_SCAN_BY_COLUMNS) != 0 ? ", stored by columns" : "");
  }
  // A file cut short is written all the same with --partial, and still reported.
  if (!status.Ok() && status.nCode != CTCONV_PARTIAL) return status;
  const CTCONVSTATUS committed = out.Commit();
  if (!committed.Ok()) return committed;
  std::string colour;
  if (bConverted) {
    colour = ", converted" + DescribeColour(host.get(), written.kind == PIXELKIND::RGB ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_GREY,
                                            options.colour);
  } else if (options.colour.Managed()) {
    colour = written.kind == PIXELKIND::CMYK ? ", the inks as they are" : ", not converted (a grey CT file)";
  }
  if (!written.iccProfile.empty()) colour += ", profile embedded";
  pReport->outputs.push_back({output, std::string(FormatName(outputFormat)) + ", " +
                                          SizeText(written.nWidth, written.nHeight, written.Channels() * 8) +
                                          CompressionText(outputFormat, options.write) + colour});
  return status;
}

}  // namespace

CTCONVSTATUS ConvertFile(const JOBSPEC& job, const OPTIONS& options, std::atomic<int>* pnProgress,
                         JOBREPORT* pReport) {
  // A buffer the memory cannot hold fails this file alone, and the unwinding
  // discards its temporary output.
  try {
    return Convert(job, options, pnProgress, pReport);
  } catch (const std::bad_alloc&) {
    return MakeStatus(CTCONV_NOMEMORY);
  }
}
