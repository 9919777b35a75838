// The colour conversion a run asks for (--cmyk-profile, --rgb-profile,
// --intent, --no-bpc), set on each file's host library handle.
#pragma once

#include <string>

#include "cthost/cthost.h"
#include "tools/ctconv/command/errors.h"

struct COLOUROPTIONS {
  std::string cmykProfile;  // the press the CT files are separated for; "" none
  std::string rgbProfile;   // "" the built-in sRGB
  int nIntent = CTHOST_INTENT_RELATIVE;
  bool bBlackPoint = true;

  bool Managed() const { return !cmykProfile.empty(); }
};

// The names --intent takes, by CTHOST_INTENT_* number.
bool IntentFromName(const std::string& name, int* pnIntent);
const char* IntentName(int nIntent);

// Sets the options on the handle, every role afresh (an input's embedded
// profile set for one page is gone for the next): the failure names the profile.
CTCONVSTATUS ApplyColourOptions(CTHOST* pHost, const COLOUROPTIONS& colour);

// "through <CMYK> to <other>, relative with black-point compensation", for -v;
// nRole the RGB or grey side.
std::string DescribeColour(CTHOST* pHost, int nRole, const COLOUROPTIONS& colour);
