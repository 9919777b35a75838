// The images and CT files the benchmarks run on, and the checks that an
// import or export gave the right bytes before any of it is timed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/memory_host.h"

// A host image of random pixels (seeded, so every run sees the same bytes).
HOSTIMAGE MakeRandomImage(int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel, uint64_t nSeed);

// The CT file of an image as the filter exports it; empty when the export
// failed or its stored bytes differ from the format's (checked pixel by
// pixel), with the reason in *pError.
std::vector<uint8_t> ExportCheckedFile(HOSTIMAGE* pImage, std::string* pError);

// A transposed CT file (stored lines are image columns, scan direction 4)
// holding the same image: built by exporting the image turned so that each
// of its columns becomes a stored line, then marking the header transposed.
std::vector<uint8_t> MakeTransposedFile(const HOSTIMAGE& image, std::string* pError);

// The image a scaled import of source to nDstWidth x nDstHeight must give:
// nearest neighbour, a shrink taking the first stored line of each group of
// lines and the last pixel of each group of pixels.
HOSTIMAGE ScaleReference(const HOSTIMAGE& source, int32_t nDstWidth, int32_t nDstHeight);

// The image with every row's pixels in reverse order: what a file stored
// right to left gives.
HOSTIMAGE MirrorImage(const HOSTIMAGE& image);

// True when both images have the same size and every row's pixels match
// (row padding is not compared).
bool SameImage(const HOSTIMAGE& a, const HOSTIMAGE& b);
