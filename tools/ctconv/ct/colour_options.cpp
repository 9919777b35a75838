#include "tools/ctconv/ct/colour_options.h"

#include "tools/ctconv/ct/host_handle.h"

namespace {

constexpr const char* kIntentNames[] = {"perceptual", "relative", "saturation", "absolute"};

}  // namespace

bool IntentFromName(const std::string& name, int* pnIntent) {
  for (int i = 0; i < 4; ++i) {
    if (name == kIntentNames[i]) {
      *pnIntent = i;
      return true;
    }
  }
  return false;
}

const char* IntentName(int nIntent) { return nIntent >= 0 && nIntent < 4 ? kIntentNames[nIntent] : "?"; }

CTCONVSTATUS ApplyColourOptions(CTHOST* pHost, const COLOUROPTIONS& colour) {
  if (!colour.Managed()) return {};
  if (CtHostSetProfilePath(pHost, CTHOST_PROFILE_CMYK, colour.cmykProfile.c_str()) != CTHOST_OK ||
      CtHostSetProfilePath(pHost, CTHOST_PROFILE_RGB,
                           colour.rgbProfile.empty() ? nullptr : colour.rgbProfile.c_str()) != CTHOST_OK ||
      CtHostSetProfilePath(pHost, CTHOST_PROFILE_GREY, nullptr) != CTHOST_OK ||
      CtHostSetIntent(pHost, colour.nIntent) != CTHOST_OK ||
      CtHostSetBlackPointCompensation(pHost, colour.bBlackPoint ? 1 : 0) != CTHOST_OK) {
    return HostFailure(pHost);
  }
  return {};
}

std::string DescribeColour(CTHOST* pHost, int nRole, const COLOUROPTIONS& colour) {
  return std::string(" through ") + CtHostProfileName(pHost, CTHOST_PROFILE_CMYK) + " and " +
         CtHostProfileName(pHost, nRole) + ", " + IntentName(colour.nIntent) +
         (colour.bBlackPoint && colour.nIntent != CTHOST_INTENT_ABSOLUTE ? " with black-point compensation" : "");
}
