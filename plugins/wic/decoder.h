// The codec's decoder (IWICBitmapDecoder) and its one frame
// (IWICBitmapFrameDecode with IWICBitmapSourceTransform), thin over CTIMAGE.
#pragma once

#include <windows.h>

// A new decoder, not yet initialised, as the interface riid.
HRESULT CreateCtDecoder(REFIID riid, void** ppv);
