// Small CT files and block checks shared by the filter's command tests.
#pragma once

#include <cstring>
#include <vector>

#include "tests/support/ct_builder.h"
#include "tests/support/fake_host.h"

// A grey file of 5 pixels by 3 lines.
inline CTFILESPEC GreySpec() {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 5;
  spec.nLines = 3;
  return spec;
}

// Four separations, 5 pixels by 3 lines.
inline CTFILESPEC CmykSpec() {
  CTFILESPEC spec = GreySpec();
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  return spec;
}

// The block's bytes, to show a call left it as it was.
inline std::vector<uint8_t> BlockBytes(const FLTCLIPDATA& block) {
  std::vector<uint8_t> bytes(sizeof block);
  std::memcpy(bytes.data(), &block, sizeof block);
  return bytes;
}
