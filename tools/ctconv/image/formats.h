// The file formats ctconv reads and writes, told by name or by content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FORMAT { UNKNOWN, CT, TIFF, PNG, PPM, PGM, PNM, PAM };

// By the name's extension, case ignored: .ct .sct .tif .tiff .png .ppm .pgm .pnm .pam.
FORMAT FormatFromName(const std::string& path);

// By the first bytes of the file; UNKNOWN when none matches. PNM covers all
// three netpbm kinds (reported as PAM).
FORMAT FormatFromContent(const uint8_t* pBytes, size_t cbBytes);

// The extension for a format, with the dot.
const char* ExtensionOf(FORMAT format);
