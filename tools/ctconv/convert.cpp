#include "tools/ctconv/convert.h"

#include <new>

#include "tools/ctconv/ct_export.h"
#include "tools/ctconv/ct_import.h"
#include "tools/ctconv/image_io.h"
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

CTCONVSTATUS WriteImage(const IMAGE& image, FORMAT format, FILE* pStream) {
  switch (format) {
    case FORMAT::TIFF: return WriteTiff(image, pStream);
    case FORMAT::PNG: return WritePng(image, pStream);
    case FORMAT::PPM:
    case FORMAT::PGM: return WritePnm(image, false, pStream);
    case FORMAT::PAM: return WritePnm(image, true, pStream);
    default: return MakeStatus(CTCONV_OUTPUTFORMAT);
  }
}

// An input the filter refused as a CT file that is one of the image formats.
bool IsImageFile(const MAPPEDFILE& input) {
  const FORMAT format = FormatFromContent(input.Data(), input.Size());
  return format == FORMAT::TIFF || format == FORMAT::PNG || format == FORMAT::PAM;
}

CTCONVSTATUS ReadImage(const std::string& path, const MAPPEDFILE& input, IMAGE* pImage) {
  switch (FormatFromContent(input.Data(), input.Size())) {
    case FORMAT::TIFF: return ReadTiff(path, pImage);
    case FORMAT::PNG: return ReadPng(path, pImage);
    case FORMAT::PAM: return ReadPnm(input, pImage);
    case FORMAT::CT: return MakeStatus(CTCONV_BOTHCT);
    default: return MakeStatus(CTCONV_UNKNOWNINPUT);
  }
}

CTCONVSTATUS Convert(PFNFILTERENTRY pfnFilterEntry, const std::string& input,
                     const std::string& output, const OPTIONS& options,
                     std::atomic<int>* pnProgress) {
  const FORMAT outputFormat = FormatFromName(output);
  if (outputFormat == FORMAT::UNKNOWN) return MakeStatus(CTCONV_OUTPUTFORMAT);
  MAPPEDFILE mapped;
  CTCONVSTATUS status = mapped.Open(input);
  if (!status.Ok()) return status;

  // The temporary output first: an unwritable place fails before any work.
  OUTPUTFILE out;
  status = out.Create(output, options.bForce);
  if (!status.Ok()) return status;

  IMAGE image;
  if (outputFormat == FORMAT::CT) {
    status = ReadImage(input, mapped, &image);
    if (!status.Ok()) return status;
    EXPORTREQUEST request;
    request.nDepth = options.nDepth;
    request.name = Utf16FromUtf8(options.bName ? options.name : StemOf(output));
    status = EncodeImageAsCt(pfnFilterEntry, image, request, out.Stream(), pnProgress);
  } else {
    status =
        DecodeCtToImage(pfnFilterEntry, mapped, outputFormat, options.import, pnProgress, &image);
    if (status.nCode == FLTERR_BADFORMAT && IsImageFile(mapped)) return MakeStatus(CTCONV_NOTCT);
    if (!status.Ok()) return status;
    status = WriteImage(image, outputFormat, out.Stream());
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
  // Images are held whole: one the memory cannot hold fails this file alone,
  // and the unwinding discards its temporary output.
  try {
    return Convert(pfnFilterEntry, input, output, options, pnProgress);
  } catch (const std::bad_alloc&) {
    return MakeStatus(FLTERR_NOMEMORY);
  }
}
