// The colour settings of a handle, and the conversion a caller runs itself.
#include <cstring>
#include <new>

#include "cthost/host_state.h"

namespace {

// The roles are consecutive numbers, 0 for CMYK to 2 for grey, so two comparisons cover them;
// FailRole's sentence spells out the same three and must change with them.
bool ValidRole(int nRole) { return nRole >= CTHOST_PROFILE_CMYK && nRole <= CTHOST_PROFILE_GREY; }

// The handle's settings, made on first need: null when memory is short (recorded).
COLOURSETTINGS* NeedColour(CTHOST* pHost) {
  if (!pHost->colour) {
    // A local pointer owns the new settings until they prove usable: after a failed start the
    // handle still holds none, and the next call tries again.
    std::unique_ptr<COLOURSETTINGS> colour(new COLOURSETTINGS);
    if (!colour->Usable()) {
      Fail(pHost, CTHOST_ERR_NOMEM_HOST, "the colour engine cannot start: memory is short");
      return nullptr;
    }
    pHost->colour = std::move(colour);
  }
  return pHost->colour.get();
}

int FailRole(CTHOST* pHost, int nRole) {
  return Fail(pHost, CTHOST_ERR_ARGUMENT, "the profile role " + std::to_string(nRole) + " is not 0, 1 or 2");
}

}  // namespace

// A null handle has nowhere to record a failure, so only the bare code comes back.
extern "C" int CtHostSetProfilePath(CTHOST* pHost, int nRole, const char* pszPath) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (!ValidRole(nRole)) return FailRole(pHost, nRole);
    COLOURSETTINGS* pColour = NeedColour(pHost);
    // NeedColour has recorded the failure already, so its code is passed on and its sentence kept.
    if (pColour == nullptr) return pHost->nError;
    std::string why;
    // A null path makes the same call as null bytes in CtHostSetProfileMemory, which gives the
    // role its default back.
    const int nCode = pszPath == nullptr ? pColour->SetProfile(nRole, nullptr, 0, {}, &why)
                                         : pColour->SetProfileFile(nRole, pszPath, &why);
    return nCode == CTHOST_OK ? Succeed(pHost) : Fail(pHost, nCode, why);
  });
}

extern "C" int CtHostSetProfileMemory(CTHOST* pHost, int nRole, const void* pBytes, size_t cbBytes) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (!ValidRole(nRole)) return FailRole(pHost, nRole);
    COLOURSETTINGS* pColour = NeedColour(pHost);
    if (pColour == nullptr) return pHost->nError;
    std::string why;
    const int nCode = pColour->SetProfile(nRole, pBytes, cbBytes, {}, &why);
    return nCode == CTHOST_OK ? Succeed(pHost) : Fail(pHost, nCode, why);
  });
}

extern "C" int CtHostSetIntent(CTHOST* pHost, int nIntent) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (nIntent < CTHOST_INTENT_PERCEPTUAL || nIntent > CTHOST_INTENT_ABSOLUTE) {
      return Fail(pHost, CTHOST_ERR_ARGUMENT, "the intent " + std::to_string(nIntent) + " is not 0 to 3");
    }
    COLOURSETTINGS* pColour = NeedColour(pHost);
    if (pColour == nullptr) return pHost->nError;
    // The host's numbers are LittleCMS's own.
    pColour->SetIntent(nIntent);
    return Succeed(pHost);
  });
}

extern "C" int CtHostSetBlackPointCompensation(CTHOST* pHost, int bOn) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    COLOURSETTINGS* pColour = NeedColour(pHost);
    if (pColour == nullptr) return pHost->nError;
    // Any nonzero value counts as on, so 2 or -1 does the same as 1.
    pColour->SetBlackPointCompensation(bOn != 0);
    return Succeed(pHost);
  });
}

extern "C" int CtHostGetProfile(CTHOST* pHost, int nRole, void* pBuffer, size_t cbBuffer, size_t* pcbProfile) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    if (!ValidRole(nRole)) return FailRole(pHost, nRole);
    if (pcbProfile == nullptr) return Fail(pHost, CTHOST_ERR_ARGUMENT, "the size's place is null");
    COLOURSETTINGS* pColour = NeedColour(pHost);
    if (pColour == nullptr) return pHost->nError;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!pColour->ProfileBytes(nRole, &bytes, &why)) return Fail(pHost, CTHOST_ERR_PROFILE, why);
    *pcbProfile = bytes.size();
    // The size is stored before the buffer is looked at, so a caller can ask with a null buffer
    // first and call again. A buffer too small still ends in CTHOST_OK: with 500 bytes of profile
    // and room for 400, the size says 500 and nothing is copied. An empty vector's data may be
    // null, which memcpy must not be given.
    if (pBuffer != nullptr && cbBuffer >= bytes.size() && !bytes.empty()) {
      std::memcpy(pBuffer, bytes.data(), bytes.size());
    }
    return Succeed(pHost);
  });
}

// The result is text, so every failure comes back as "". A bad role leaves the handle's error
// untouched, while a shortage of memory is still recorded by NeedColour. The catch keeps
// exceptions from crossing the C interface.
extern "C" const char* CtHostProfileName(CTHOST* pHost, int nRole) {
  if (pHost == nullptr || !ValidRole(nRole)) return "";
  try {
    COLOURSETTINGS* pColour = NeedColour(pHost);
    return pColour != nullptr ? pColour->ProfileName(nRole).c_str() : "";
  } catch (...) {
    return "";
  }
}

extern "C" int CtHostPrepareColour(CTHOST* pHost, int nFromDepth, int nToDepth) {
  if (pHost == nullptr) return CTHOST_ERR_ARGUMENT;
  return Guarded(pHost, [&] {
    COLOURSETTINGS* pColour = NeedColour(pHost);
    if (pColour == nullptr) return pHost->nError;
    std::string why;
    // The two depths are not checked here: Prepare judges the pair, and its code and sentence go
    // to the caller.
    const int nCode = pColour->Prepare(nFromDepth, nToDepth, &why);
    return nCode == CTHOST_OK ? Succeed(pHost) : Fail(pHost, nCode, why);
  });
}

extern "C" int CtHostConvertColour(const CTHOST* pHost, int nFromDepth, int nToDepth, const uint8_t* pIn,
                                   uint8_t* pOut, int32_t nPixels) {
  // Zero pixels pass. A negative count must stop here, since the cast below would turn -1 into
  // 4294967295 pixels.
  if (pHost == nullptr || pIn == nullptr || pOut == nullptr || nPixels < 0) return CTHOST_ERR_ARGUMENT;
  // Settings are looked up and never made here, and failures are returned without Fail, because
  // several threads may share the handle during conversions and none of them may write to it.
  if (!pHost->colour) return CTHOST_ERR_STATE;
  cmsHTRANSFORM hTransform = pHost->colour->Transform(nFromDepth, nToDepth);
  if (hTransform == nullptr) return CTHOST_ERR_STATE;
  cmsDoTransform(hTransform, pIn, pOut, static_cast<cmsUInt32Number>(nPixels));
  return CTHOST_OK;
}
