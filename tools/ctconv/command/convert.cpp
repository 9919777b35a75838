#include "tools/ctconv/command/convert.h"

#include <memory>
#include <new>

#include "tools/ctconv/ct/decode_ct.h"
#include "tools/ctconv/ct/encode_ct.h"
#include "tools/ctconv/ct/host_handle.h"
#include "tools/ctconv/image/image_io.h"
#include "tools/ctconv/platform/input_file.h"
#include "tools/ctconv/platform/output_file.h"
#include "tools/ctconv/command/paths.h"

namespace {

// An input the filter refused as a CT file that is one of the image formats.
bool IsImageFile(FORMAT format) {
  return format == FORMAT::TIFF || format == FORMAT::PNG || format == FORMAT::PAM;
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
                          const std::string& defaultName, const OPTIONS& options, std::atomic<int>* pnProgress) {
  // The temporary output first: an unwritable place fails before any work.
  OUTPUTFILE out;
  CTCONVSTATUS status = out.Create(output, options.bForce);
  if (!status.Ok()) return status;
  EXPORTREQUEST request;
  request.nDepth = options.nDepth;
  request.name = options.bName ? options.name : output != "-" ? StemOfPath(output) : defaultName;
  status = EncodeImageAsCt(pHost, pReader, request, out.Stream(), pnProgress);
  if (!status.Ok()) return status;
  return out.Commit();
}

// An image file as CT: the page asked for; else every page of a file of
// several, page N as NAME-N.ct, each on its own (one that fails is reported,
// the others are written).
CTCONVSTATUS ConvertImage(CTHOST* pHost, INPUTFILE* pFile, const std::string& output,
                          const OPTIONS& options, std::atomic<int>* pnProgress) {
  std::unique_ptr<IMAGEREADER> pReader;
  CTCONVSTATUS status =
      OpenImageReader(pFile, options.nPage < 0 ? 0 : options.nPage, options.write.nThreads, &pReader);
  if (!status.Ok()) return status;
  const int32_t nPages = pReader->Pages();
  const std::string defaultName = pFile->Path() == "-" ? "" : StemOfPath(pFile->Path());
  if (options.nPage >= 0 || nPages == 1) {
    return EncodeToFile(pHost, pReader.get(), output, defaultName, options, pnProgress);
  }
  if (output == "-") {
    return MakeStatus(CTCONV_PAGE, "its " + std::to_string(nPages) + " pages cannot all go to standard output; give --page N");
  }
  CTCONVSTATUS firstFailure;
  for (int32_t nPage = 0; nPage < nPages; ++nPage) {
    const std::string pageOutput = PageOutputName(output, nPage);
    if (nPage > 0) {
      pReader.reset();
      status = OpenImageReader(pFile, nPage, options.write.nThreads, &pReader);
    }
    if (status.Ok()) status = EncodeToFile(pHost, pReader.get(), pageOutput, defaultName, options, pnProgress);
    if (!status.Ok() && firstFailure.Ok()) {
      firstFailure = MakeStatus(status.nCode, "page " + std::to_string(nPage) + " (" + pageOutput + ")" +
                                                  (status.detail.empty() ? "" : ": " + status.detail));
    }
  }
  return firstFailure;
}

CTCONVSTATUS Convert(const JOBSPEC& job, const OPTIONS& options, std::atomic<int>* pnProgress) {
  const std::string& input = job.input;
  const std::string& output = job.output;
  const FORMAT outputFormat = job.outputFormat;
  if (outputFormat == FORMAT::UNKNOWN) return MakeStatus(CTCONV_OUTPUTFORMAT);
  INPUTFILE file;
  CTCONVSTATUS status = file.Open(input);
  if (!status.Ok()) return status;
  HOSTHANDLE host;
  status = CreateHost(&host);
  if (!status.Ok()) return status;
  if (outputFormat == FORMAT::CT) return ConvertImage(host.get(), &file, output, options, pnProgress);
  if (options.nPage > 0) return MakeStatus(CTCONV_PAGE, "a CT file has 1 page, 0");

  // The temporary output first: an unwritable place fails before any work.
  OUTPUTFILE out;
  status = out.Create(output, options.bForce);
  if (!status.Ok()) return status;
  status = DecodeCtToImage(host.get(), &file, outputFormat, options.import, options.write, pnProgress,
                           out.Stream());
  if (status.nCode == CTHOST_ERR_BADFORMAT && IsImageFile(file.Format())) return MakeStatus(CTCONV_NOTCT);
  if (status.nCode == CTCONV_PARTIAL) {
    // Written all the same, and still reported.
    CTCONVSTATUS committed = out.Commit();
    return committed.Ok() ? status : committed;
  }
  if (!status.Ok()) return status;
  return out.Commit();
}

}  // namespace

CTCONVSTATUS ConvertFile(const JOBSPEC& job, const OPTIONS& options, std::atomic<int>* pnProgress) {
  // A buffer the memory cannot hold fails this file alone, and the unwinding
  // discards its temporary output.
  try {
    return Convert(job, options, pnProgress);
  } catch (const std::bad_alloc&) {
    return MakeStatus(CTCONV_NOMEMORY);
  }
}
