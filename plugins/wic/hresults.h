// The host library's failures as WIC's codes, with its sentence handed to
// the caller through COM's error object (GetErrorInfo) where WIC lets a
// codec give one.
#pragma once

#include <windows.h>

#include "cthost/cthost.h"

// The code for the handle's last failure; its sentence becomes the thread's error object.
HRESULT FailFromHost(const CTHOST* pHost, int nCode);
// A failure of the codec's own, with its sentence.
HRESULT FailWithSentence(HRESULT hr, const char* pszSentence);
