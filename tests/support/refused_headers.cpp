/*
 * Keeps a table of spoiled or oversized headers, each row pairing a closure that builds the bytes
 * with the error, rule and stage expected of the read. Patched and Cut start from one grey header
 * of 5 pixels by 3 lines and damage it, while HeaderOf has BuildCtHeader write a whole header for
 * sizes too large to handle. All three describe the picture through Spec. The bytes are built when
 * a test calls the row's closure, so each call yields a fresh vector that the test may change.
 */
#include "tests/support/refused_headers.h"

#include <bit>
#include <climits>
#include <cstring>
#include <string>

#include "block/fltclipdata.h"
#include "ct/ctformat.h"
#include "tests/support/ct_builder.h"

namespace {

// The separation count comes from the mask's set bits (mask 15 gives 4), so the two agree in every
// header built here. A row that needs them to disagree has to patch the bytes afterwards.
CTFILESPEC Spec(int nPixels, int nLines, uint8_t bySeparationMask = CTSEP_K, uint8_t byScan = 0) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = nPixels;
  spec.nLines = nLines;
  spec.nSeparations = static_cast<uint8_t>(std::popcount(bySeparationMask));
  spec.bySeparationMask = bySeparationMask;
  spec.byScanDirection = byScan;
  return spec;
}

// The header of a grey file of 5 pixels by 3 lines with bytes from nOffset replaced.
std::function<std::vector<uint8_t>()> Patched(int nOffset, std::string bytes) {
  // Both values are captured by copy because the closure sits in the static table long after the
  // arguments are gone. A std::string with an explicit length can carry zero bytes, as in
  // "\x05\x00\x10" with length 3.
  return [nOffset, bytes] {
    std::vector<uint8_t> header = BuildCtHeader(Spec(5, 3));
    // Copies without a terminator or a bounds check, so nOffset plus the length must stay inside
    // the header. The 12-character count texts fit exactly: one at 1056 ends at 1067, just before
    // the pixels per line at 1068, and one there ends at 1079, just before the scan direction at
    // 1080.
    std::memcpy(header.data() + nOffset, bytes.data(), bytes.size());
    return header;
  };
}

// The first cbKeep bytes of that header.
std::function<std::vector<uint8_t>()> Cut(size_t cbKeep) {
  return [cbKeep] {
    std::vector<uint8_t> header = BuildCtHeader(Spec(5, 3));
    // Cut(1081) keeps bytes 0 to 1080, so the scan direction is the last byte left; Cut(0) gives
    // an empty header.
    header.resize(cbKeep);
    return header;
  };
}

std::function<std::vector<uint8_t>()> HeaderOf(CTFILESPEC spec) {
  return [spec] { return BuildCtHeader(spec); };
}

}  // namespace

const std::vector<REFUSEDHEADER>& RefusedHeaders() {
  constexpr uint8_t kFour = CTSEP_C | CTSEP_M | CTSEP_Y | CTSEP_K;
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The size rows are chosen to pass the earlier steps: 600000000 pixels fit in 32 bits, but four
  // separations make 2400000000 bytes. 1000 x 2147483 is 2147483000, which still fits until the
  // 2048 header bytes are added.
  static const std::vector<REFUSEDHEADER> headers = {
      // Not a CT header, or a coded value out of range, judged in this order.
      {"empty", Cut(0), FLTERR_BADFORMAT, CTRULE_NONE, REFUSEDAT::CHECKS},
      {"cut after the scan direction", Cut(1081), FLTERR_BADFORMAT, CTRULE_NONE, REFUSEDAT::CHECKS},
      {"one byte short", Cut(2047), FLTERR_BADFORMAT, CTRULE_NONE, REFUSEDAT::CHECKS},
      {"lower-case mark", Patched(80, "ct"), FLTERR_BADFORMAT, CTRULE_MARK, REFUSEDAT::CHECKS},
      {"no mark", Patched(81, std::string(1, '\0')), FLTERR_BADFORMAT, CTRULE_MARK, REFUSEDAT::CHECKS},
      {"units 2", Patched(1024, "\x02"), FLTERR_BADFORMAT, CTRULE_UNITS, REFUSEDAT::CHECKS},
      {"mask 16", Patched(1027, "\x10"), FLTERR_BADFORMAT, CTRULE_MASK, REFUSEDAT::CHECKS},
      {"mask 16 before 5 separations", Patched(1025, std::string("\x05\x00\x10", 3)),
       FLTERR_BADFORMAT, CTRULE_MASK, REFUSEDAT::CHECKS},
      {"scan direction 8", Patched(1080, "\x08"), FLTERR_BADFORMAT, CTRULE_SCAN, REFUSEDAT::CHECKS},
      {"5 separations, mask 15", Patched(1025, std::string("\x05\x00\x0f", 3)),
       FLTERR_UNSUPPORTED, CTRULE_SEPARATIONS, REFUSEDAT::CHECKS},
      {"3 separations, mask 5", Patched(1025, std::string("\x03\x00\x05", 3)), FLTERR_UNSUPPORTED,
       CTRULE_MASK_BITS, REFUSEDAT::CHECKS},
      // Counts the text cannot hold in 32 bits.
      {"pixels per line beyond 32 bits", Patched(1068, "+99999999999"), FLTERR_UNSUPPORTED,
       CTRULE_PIXELS_FIELD, REFUSEDAT::COUNTS},
      {"line count beyond 32 bits", Patched(1056, "+99999999999"), FLTERR_UNSUPPORTED,
       CTRULE_LINES_FIELD, REFUSEDAT::COUNTS},
      // Sizes of nothing or below nothing.
      {"no pixels per line", Patched(1068, "+00000000000"), FLTERR_UNSUPPORTED, CTRULE_PIXELS, REFUSEDAT::SIZES},
      {"no lines", Patched(1056, "+00000000000"), FLTERR_UNSUPPORTED, CTRULE_LINES, REFUSEDAT::SIZES},
      {"pixels per line without digits", Patched(1068, "abcdefghijkl"), FLTERR_UNSUPPORTED,
       CTRULE_PIXELS, REFUSEDAT::SIZES},
      {"negative pixels per line", Patched(1068, "-00000000005"), FLTERR_UNSUPPORTED,
       CTRULE_PIXELS, REFUSEDAT::SIZES},
      {"negative line count", Patched(1056, "-00000000003"), FLTERR_UNSUPPORTED, CTRULE_LINES, REFUSEDAT::SIZES},
      {"line count of -2^31", Patched(1056, "-02147483648"), FLTERR_UNSUPPORTED, CTRULE_LINES, REFUSEDAT::SIZES},
      // Every size import derives from the header must fit in signed 32 bits.
      {"pixels per line of 2^31 - 1: padding overflows", Patched(1068, "+02147483647"),
       FLTERR_UNSUPPORTED, CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"converted line overflows", HeaderOf(Spec(INT32_MAX - 1, 1)), FLTERR_UNSUPPORTED,
       CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"stored line overflows", HeaderOf(Spec(600000000, 1, kFour)), FLTERR_UNSUPPORTED,
       CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"image data end overflows", HeaderOf(Spec(1000, 2147483)), FLTERR_UNSUPPORTED,
       CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"image data beyond 32-bit offsets", HeaderOf(Spec(100000, 100000, kFour)),
       FLTERR_UNSUPPORTED, CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"by columns, image data beyond 32-bit offsets",
       HeaderOf(Spec(65536, 65536, kFour, CTSCAN_TRANSPOSED)), FLTERR_UNSUPPORTED,
       CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"by columns, host row overflows", HeaderOf(Spec(1, 600000000, CTSEP_K, CTSCAN_TRANSPOSED)),
       FLTERR_UNSUPPORTED, CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"by columns, grey, line count 2^31 - 1",
       HeaderOf(Spec(5, INT32_MAX, CTSEP_K, CTSCAN_TRANSPOSED)), FLTERR_UNSUPPORTED,
       CTRULE_ADDRESS, REFUSEDAT::SIZES},
      {"host image overflows at depth 32", HeaderOf(Spec(50000, 20000, CTSEP_C)),
       FLTERR_UNSUPPORTED, CTRULE_ADDRESS, REFUSEDAT::SIZES},
  };
  return headers;
}
