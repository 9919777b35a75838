/*
 * Keeps the ICC profiles for CMYK, RGB and grey and builds the LittleCMS transforms between pixel
 * depths from them. A profile is checked in full before it replaces a role's old one, and a new
 * profile, intent or black-point setting drops the transforms built so far. Prepare builds and
 * caches the transform for a pair of depths; Transform and KeepTransform only look it up, so
 * Prepare has to succeed first. LittleCMS's error text arrives through a callback into m_heard and
 * is appended to the sentences returned in *pWhy.
 */
#include "cthost/colour.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cthost/cthost.h"
#include "files/native_files.h"

namespace {

// Far above any real profile (a large CMYK one is a few MiB), so a wrong
// file named by mistake is not read into memory whole.
constexpr long kMaxProfileBytes = 64L << 20;

const char* RoleWord(int nRole) {
  switch (nRole) {
    case CTHOST_PROFILE_CMYK: return "CMYK";
    case CTHOST_PROFILE_RGB: return "RGB";
    default: return "grey";
  }
}

cmsColorSpaceSignature RoleSpace(int nRole) {
  switch (nRole) {
    case CTHOST_PROFILE_CMYK: return cmsSigCmykData;
    case CTHOST_PROFILE_RGB: return cmsSigRgbData;
    default: return cmsSigGrayData;
  }
}

const char* SpaceWord(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigCmykData: return "CMYK";
    case cmsSigRgbData: return "RGB";
    case cmsSigGrayData: return "grey";
    case cmsSigLabData: return "Lab";
    case cmsSigXYZData: return "XYZ";
    default: return "another colour space";
  }
}

// The context's user data is the COLOURSETTINGS that created it, so the text lands in that object
// and not in a global.
void OnLittleCmsError(cmsContext context, cmsUInt32Number, const char* pszText) {
  static_cast<COLOURSETTINGS*>(cmsGetContextUserData(context))->Heard(pszText);
}

std::string Described(cmsHPROFILE hProfile) {
  char szText[256] = {};
  if (cmsGetProfileInfoASCII(hProfile, cmsInfoDescription, "en", "US", szText, sizeof szText) == 0) {
    return "no description";
  }
  return szText;
}

// How a sentence names the role's profile: "the CMYK profile press.icc".
std::string Naming(int nRole, const std::string& source) {
  return std::string("the ") + RoleWord(nRole) + " profile" + (source.empty() ? " given as bytes" : " " + source);
}

// unique_ptr calls this only for a non-null pointer, so a failed open never reaches fclose.
struct FILECLOSER {
  void operator()(FILE* pFile) const { std::fclose(pFile); }
};


}  // namespace

// The numbers are positions in m_transforms, so a new pair needs a larger array as well as a line
// here. Pairs without a direct transform, such as 24 to 8, give -1.
int TransformIndex(int nFrom, int nTo) {
  if (nFrom == 32 && nTo == 24) return 0;
  if (nFrom == 32 && nTo == 8) return 1;
  if (nFrom == 24 && nTo == 32) return 2;
  if (nFrom == 8 && nTo == 32) return 3;
  if (nFrom == CTHOST_DEPTH_LAB && nTo == 24) return 4;
  if (nFrom == CTHOST_DEPTH_LAB && nTo == 32) return 5;
  return -1;
}

COLOURSETTINGS::COLOURSETTINGS() {
  // The context holds this object's address for the error callback, so the object must stay where
  // it is; that is why copying is deleted.
  m_context = cmsCreateContext(nullptr, this);
  if (m_context != nullptr) cmsSetLogErrorHandlerTHR(m_context, OnLittleCmsError);
  m_roles[CTHOST_PROFILE_RGB].name = "sRGB (built in)";
  m_roles[CTHOST_PROFILE_GREY].name = "grey with sRGB's tone curve (built in)";
}

COLOURSETTINGS::~COLOURSETTINGS() {
  DropTransforms();
  for (int i = 0; i < 3; ++i) {
    if (m_roles[i].hProfile != nullptr) cmsCloseProfile(m_roles[i].hProfile);
    if (m_defaults[i] != nullptr) cmsCloseProfile(m_defaults[i]);
  }
  // Last, because the profiles closed above were opened in this context.
  if (m_context != nullptr) cmsDeleteContext(m_context);
}

// Comes with its own ": " in front, or empty, so callers can append it to a sentence without
// testing whether LittleCMS said anything.
std::string COLOURSETTINGS::Heard() const { return m_heard.empty() ? "" : ": " + m_heard; }

void COLOURSETTINGS::DropTransforms() {
  // Lets go of this object's share only; a transform handed out by KeepTransform lives on until
  // its holder releases it.
  for (std::shared_ptr<void>& transform : m_transforms) transform.reset();
}

namespace {

// A transform owned until its last user lets it go (deleted here too when
// the count cannot be made).
std::shared_ptr<void> Owned(cmsHTRANSFORM hTransform) {
  // An empty pointer is returned here because a shared_ptr built from null with a deleter would
  // still call that deleter on null.
  if (hTransform == nullptr) return nullptr;
  return std::shared_ptr<void>(hTransform, cmsDeleteTransform);
}

}  // namespace

// Everything that can refuse the profile comes before the first change to the role, so a failure
// leaves the old profile, its bytes, its name and the cached transforms in use.
int COLOURSETTINGS::SetProfile(int nRole, const void* pBytes, size_t cbBytes, const std::string& source,
                               std::string* pWhy) {
  cmsHPROFILE hProfile = nullptr;
  std::string name;
  if (pBytes != nullptr) {
    m_heard.clear();
    // The limit also keeps the size within 32 bits for the cast below.
    if (cbBytes > static_cast<size_t>(kMaxProfileBytes)) {
      *pWhy = Naming(nRole, source) + " is larger than 64 MiB, more than a colour profile holds";
      return CTHOST_ERR_PROFILE;
    }
    hProfile = cmsOpenProfileFromMemTHR(m_context, pBytes, static_cast<cmsUInt32Number>(cbBytes));
    if (hProfile == nullptr) {
      *pWhy = Naming(nRole, source) + " cannot be read as an ICC profile" + Heard();
      return CTHOST_ERR_PROFILE;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(hProfile);
    const cmsProfileClassSignature profileClass = cmsGetDeviceClass(hProfile);
    // The role fixes the channel count and pixel type Prepare uses, so a profile for another
    // colour space has to be turned away here. The new handle is closed on each refusal, as no
    // role owns it yet.
    if (space != RoleSpace(nRole)) {
      cmsCloseProfile(hProfile);
      *pWhy = Naming(nRole, source) + " is for " + SpaceWord(space) + ", not " + RoleWord(nRole);
      return CTHOST_ERR_PROFILE;
    }
    if (profileClass == cmsSigLinkClass || profileClass == cmsSigAbstractClass ||
        profileClass == cmsSigNamedColorClass) {
      cmsCloseProfile(hProfile);
      *pWhy = Naming(nRole, source) + " is a device link, abstract or named-colour profile, not one of a device";
      return CTHOST_ERR_PROFILE;
    }
    name = Described(hProfile) + (source.empty() ? "" : " (" + source + ")");
  }
  // From here on the change is made. Cached transforms were built from the old profile, and
  // Prepare would go on returning them if they stayed.
  DropTransforms();
  if (m_roles[nRole].hProfile != nullptr) cmsCloseProfile(m_roles[nRole].hProfile);
  m_roles[nRole].hProfile = hProfile;
  const uint8_t* pFirst = static_cast<const uint8_t*>(pBytes);
  // With null bytes the range is empty, which clears the copy; otherwise the role keeps the bytes
  // itself and the caller's buffer is no longer needed for them.
  m_roles[nRole].bytes.assign(pFirst, pFirst + (hProfile != nullptr ? cbBytes : 0));
  if (hProfile != nullptr) {
    m_roles[nRole].name = name;
  } else {
    // CMYK has no built-in default, so its name becomes empty and Managed turns false.
    m_roles[nRole].name = nRole == CTHOST_PROFILE_CMYK ? ""
                          : nRole == CTHOST_PROFILE_RGB ? "sRGB (built in)"
                                                        : "grey with sRGB's tone curve (built in)";
  }
  return CTHOST_OK;
}

int COLOURSETTINGS::SetProfileFile(int nRole, const char* pszPath, std::string* pWhy) {
  // Cleared so that a value left by an earlier call is not reported as the reason; if the open
  // fails without setting errno, the message falls back to ENOENT.
  errno = 0;
  std::unique_ptr<FILE, FILECLOSER> file(OpenFileUtf8(pszPath, "rb"));
  const auto Unreadable = [&](const char* pszReason) {
    *pWhy = Naming(nRole, pszPath) + " cannot be read: " + pszReason;
    return CTHOST_ERR_PROFILE;
  };
  if (!file) return Unreadable(std::strerror(errno != 0 ? errno : ENOENT));
  // The size is found by seeking to the end, which a pipe, for one, does not allow.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return Unreadable("it is not a regular file");
  const long cbFile = std::ftell(file.get());
  if (cbFile < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return Unreadable("it is not a regular file");
  if (cbFile > kMaxProfileBytes) return Unreadable("it is larger than 64 MiB, more than a colour profile holds");
  if (cbFile == 0) return Unreadable("it is empty");
  std::vector<uint8_t> bytes(static_cast<size_t>(cbFile));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    // A short read without a stream error means the file ended before the size measured above, so
    // errno has nothing to say about it.
    return Unreadable(std::ferror(file.get()) ? std::strerror(errno != 0 ? errno : EIO) : "it came short");
  }
  return SetProfile(nRole, bytes.data(), bytes.size(), pszPath, pWhy);
}

void COLOURSETTINGS::SetIntent(int nIntent) {
  // Setting the value already in force keeps the cached transforms, so repeated calls cost no
  // rebuild.
  if (nIntent != m_nIntent) DropTransforms();
  m_nIntent = nIntent;
}

void COLOURSETTINGS::SetBlackPointCompensation(bool bOn) {
  if (bOn != m_bBlackPoint) DropTransforms();
  m_bBlackPoint = bOn;
}

// The handle returned stays owned by this object and callers must not close it. Null for CMYK
// means only that none is set, and *pWhy is left alone; null for the other roles comes with a
// reason.
cmsHPROFILE COLOURSETTINGS::ProfileOf(int nRole, std::string* pWhy) {
  if (m_roles[nRole].hProfile != nullptr) return m_roles[nRole].hProfile;
  if (nRole == CTHOST_PROFILE_CMYK) return nullptr;
  // Defaults are kept apart from the roles, so one built once is reused after a role's own profile
  // has come and gone.
  if (m_defaults[nRole] == nullptr) {
    if (nRole == CTHOST_PROFILE_RGB) {
      m_defaults[nRole] = cmsCreate_sRGBProfileTHR(m_context);
    } else {
      // sRGB's own curve: linear near black, then a 2.4 power.
      const cmsFloat64Number adCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      // Type 4 takes the numbers as the power, the scale and offset inside it, the slope of the
      // linear part, and the input where the parts meet. At 0.04045 both parts give about 0.0031,
      // so the curve has no step there.
      cmsToneCurve* pCurve = cmsBuildParametricToneCurve(m_context, 4, adCurve);
      if (pCurve != nullptr) {
        m_defaults[nRole] = cmsCreateGrayProfileTHR(m_context, cmsD50_xyY(), pCurve);
        // The profile has its own copy of the curve, so this one is freed whether or not the
        // profile was made.
        cmsFreeToneCurve(pCurve);
      }
    }
  }
  if (m_defaults[nRole] == nullptr) *pWhy = std::string("the built-in ") + RoleWord(nRole) + " profile cannot be made" + Heard();
  return m_defaults[nRole];
}

// A profile that was set comes back byte for byte as given, while a built-in one is written out by
// LittleCMS.
bool COLOURSETTINGS::ProfileBytes(int nRole, std::vector<uint8_t>* pBytes, std::string* pWhy) {
  pBytes->clear();
  if (m_roles[nRole].hProfile != nullptr) {
    *pBytes = m_roles[nRole].bytes;
    return true;
  }
  cmsHPROFILE hProfile = ProfileOf(nRole, pWhy);
  // An unset CMYK profile is a success with no bytes; for RGB and grey a null handle is a failure.
  if (hProfile == nullptr) return nRole == CTHOST_PROFILE_CMYK;
  cmsUInt32Number cbProfile = 0;
  // With a null buffer the call only reports the size needed; the second call fills the buffer.
  if (!cmsSaveProfileToMem(hProfile, nullptr, &cbProfile) || cbProfile == 0) {
    *pWhy = Naming(nRole, "") + " cannot be written out" + Heard();
    return false;
  }
  pBytes->resize(cbProfile);
  if (!cmsSaveProfileToMem(hProfile, pBytes->data(), &cbProfile)) {
    *pWhy = Naming(nRole, "") + " cannot be written out" + Heard();
    return false;
  }
  pBytes->resize(cbProfile);
  return true;
}

// A cached transform is returned as it is, which holds only because each setter that alters its
// inputs drops the cache. The pair is checked first, then the CMYK profile, so an impossible pair
// gives CTHOST_ERR_ARGUMENT even when no profile is set.
int COLOURSETTINGS::Prepare(int nFrom, int nTo, std::string* pWhy) {
  const int nIndex = TransformIndex(nFrom, nTo);
  if (nIndex < 0) {
    *pWhy = "no colour conversion goes from depth " + std::to_string(nFrom) + " to " + std::to_string(nTo);
    return CTHOST_ERR_ARGUMENT;
  }
  const bool bFromLab = nFrom == CTHOST_DEPTH_LAB;
  // Lab to 24 is the one conversion that does not pass through CMYK.
  if (!Managed() && !(bFromLab && nTo == 24)) {
    *pWhy = "no CMYK profile is set";
    return CTHOST_ERR_STATE;
  }
  if (m_transforms[nIndex] != nullptr) return CTHOST_OK;
  // Forgets earlier messages, so what Heard appends below comes from this attempt.
  m_heard.clear();
  const cmsUInt32Number dwFlags = m_bBlackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
  if (bFromLab) {
    // D50 CIELAB, the colour space TIFF's Lab is in.
    cmsHPROFILE hLab = cmsCreateLab4ProfileTHR(m_context, nullptr);
    const int nTarget = nTo == 24 ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_CMYK;
    cmsHPROFILE hTarget = ProfileOf(nTarget, pWhy);
    if (hLab == nullptr || hTarget == nullptr) {
      // Only the Lab profile is closed, as it was made for this call; the target belongs to the
      // settings.
      if (hLab != nullptr) cmsCloseProfile(hLab);
      // If the target failed, ProfileOf has already given its reason, and that is kept.
      if (pWhy->empty()) *pWhy = "the built-in Lab profile cannot be made" + Heard();
      return CTHOST_ERR_PROFILE;
    }
    cmsHTRANSFORM hTransform = cmsCreateTransformTHR(m_context, hLab, TYPE_Lab_8, hTarget,
                                                     nTo == 24 ? TYPE_RGB_8 : TYPE_CMYK_8, m_nIntent, dwFlags);
    // A finished transform no longer needs its profiles, so the Lab one can go at once, whether or
    // not the transform was made.
    cmsCloseProfile(hLab);
    m_transforms[nIndex] = Owned(hTransform);
    if (m_transforms[nIndex] == nullptr) {
      *pWhy = Naming(nTarget, m_roles[nTarget].name) + " cannot convert Lab" + Heard();
      return CTHOST_ERR_PROFILE;
    }
    return CTHOST_OK;
  }
  // Lab is dealt with above, so the pairs left have CMYK on one side: 24 on the other means RGB,
  // and 8 means grey.
  const int nOther = nFrom == 24 || nTo == 24 ? CTHOST_PROFILE_RGB : CTHOST_PROFILE_GREY;
  cmsHPROFILE hOther = ProfileOf(nOther, pWhy);
  if (hOther == nullptr) return CTHOST_ERR_PROFILE;
  cmsHPROFILE hCmyk = m_roles[CTHOST_PROFILE_CMYK].hProfile;
  const cmsUInt32Number nOtherType = nOther == CTHOST_PROFILE_RGB ? TYPE_RGB_8 : TYPE_GRAY_8;
  const bool bToCmyk = nTo == 32;
  // Both directions share the intent and flags; only the input and output sides change places.
  cmsHTRANSFORM hTransform =
      bToCmyk ? cmsCreateTransformTHR(m_context, hOther, nOtherType, hCmyk, TYPE_CMYK_8, m_nIntent, dwFlags)
              : cmsCreateTransformTHR(m_context, hCmyk, TYPE_CMYK_8, hOther, nOtherType, m_nIntent, dwFlags);
  if (hTransform == nullptr) {
    *pWhy = Naming(CTHOST_PROFILE_CMYK, m_roles[CTHOST_PROFILE_CMYK].name) + " cannot convert " +
            (bToCmyk ? std::string(RoleWord(nOther)) + " to ink" : std::string("ink to ") + RoleWord(nOther)) +
            " with " + m_roles[nOther].name + Heard();
    return CTHOST_ERR_PROFILE;
  }
  m_transforms[nIndex] = Owned(hTransform);
  return CTHOST_OK;
}

// The pointer is borrowed: a later change of settings may delete the transform, so a caller that
// runs past such a change uses KeepTransform. Null means an unknown pair or one not yet prepared.
cmsHTRANSFORM COLOURSETTINGS::Transform(int nFrom, int nTo) const {
  const int nIndex = TransformIndex(nFrom, nTo);
  return nIndex < 0 ? nullptr : m_transforms[nIndex].get();
}

std::shared_ptr<void> COLOURSETTINGS::KeepTransform(int nFrom, int nTo) const {
  const int nIndex = TransformIndex(nFrom, nTo);
  // Returning the shared_ptr by value adds an owner, which is what lets DropTransforms run while
  // the transform is still in use.
  return nIndex < 0 ? nullptr : m_transforms[nIndex];
}
