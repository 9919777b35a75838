#include "tools/ctconv/convert.h"

#include <new>

#include "tools/ctconv/ct_export.h"
#include "tools/ctconv/ct_import.h"
#include "tools/ctconv/image_io.h"
#include "tools/ctconv/input_file.h"
#include "tools/ctconv/mapped_file.h"
#include "tools/ctconv/output_file.h"
#include "tools/ctconv/utf.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t nSlash = path.find_last_of("/\\");
  return nSlash == std::string::npos ? path : path.substr(nSlash + 1);
}

std::string StemOf(const std::string& path) {
  const std::string base = BaseName(path);
  const size_t nDot = base.find_last_of('.');
  return nDot == std::string::npos || nDot == 0 ? base : base.substr(0, nDot);
}

// An input the filter refused as a CT file that is one of the image formats.
bool IsImageFile(FORMAT format) {
  return format == FORMAT::TIFF || format == FORMAT::PNG || format == FORMAT::PAM;
}

CTCONVSTATUS Convert(PFNFILTERENTRY pfnFilterEntry, const std::string& input,
                     const std::string& output, const OPTIONS& options,
                     std::atomic<int>* pnProgress) {
  const FORMAT outputFormat = FormatFromName(output);
  if (outputFormat == FORMAT::UNKNOWN) return MakeStatus(CTCONV_OUTPUTFORMAT);
  INPUTFILE file;
  CTCONVSTATUS status = file.Open(input);
  if (!status.Ok()) return status;

  // The temporary output first: an unwritable place fails before any work.
  OUTPUTFILE out;
  status = out.Create(output, options.bForce);
  if (!status.Ok()) return status;

  if (outputFormat == FORMAT::CT) {
    std::unique_ptr<IMAGEREADER> pReader;
    status = OpenImageReader(&file, 0, &pReader);
    if (!status.Ok()) return status;
    EXPORTREQUEST request;
    request.nDepth = options.nDepth;
    request.name = Utf16FromUtf8(options.bName ? options.name : StemOf(output));
    status = EncodeImageAsCt(pfnFilterEntry, pReader.get(), request, out.Stream(), pnProgress);
  } else {
    MAPPEDFILE mapped;
    status = mapped.Open(input);
    if (!status.Ok()) return status;
    status = DecodeCtToImage(pfnFilterEntry, mapped, outputFormat, options.import, pnProgress, out.Stream());
    if (status.nCode == FLTERR_BADFORMAT && IsImageFile(file.Format())) return MakeStatus(CTCONV_NOTCT);
  }
  if (!status.Ok()) return status;
  return out.Commit();
}

}  // namespace

std::string OutputNameFor(const std::string& input, const OPTIONS& options) {
  const FORMAT inputFormat = FormatFromName(input);
  const FORMAT to = inputFormat == FORMAT::CT
                        ? (options.toFormat == FORMAT::UNKNOWN ? FORMAT::TIFF : options.toFormat)
                        : FORMAT::CT;
  return options.outputDirectory + "/" + StemOf(input) + ExtensionOf(to);
}

CTCONVSTATUS ConvertFile(PFNFILTERENTRY pfnFilterEntry, const std::string& input,
                         const std::string& output, const OPTIONS& options,
                         std::atomic<int>* pnProgress) {
  // A buffer the memory cannot hold fails this file alone, and the unwinding
  // discards its temporary output.
  try {
    return Convert(pfnFilterEntry, input, output, options, pnProgress);
  } catch (const std::bad_alloc&) {
    return MakeStatus(FLTERR_NOMEMORY);
  }
}
