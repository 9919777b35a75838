// What one conversion did, for -v and the manifest: what it read, each
// output it wrote and how, and the warnings it gave on the way.
#pragma once

#include <string>
#include <vector>

struct JOBOUTPUT {
  std::string path;
  std::string how;  // "TIFF, 640 x 480 CMYK, lzw"
};

struct JOBREPORT {
  std::string read;  // "PNG, 640 x 480 RGB"; empty when the input was never read
  std::vector<JOBOUTPUT> outputs;  // moved into place, in order
  std::vector<std::string> warnings;  // one line each, without "ctconv: "
};
