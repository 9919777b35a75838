// The decoder's one frame: the whole image, any rectangle of it at full
// size, and the host library's reduced import through the source transform.
#pragma once

#include "plugins/wic/source_transform.h"

class CTIMAGE;

HRESULT CreateCtFrame(CTIMAGE* pImage, IWICBitmapFrameDecode** ppFrame);
