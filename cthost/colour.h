// The handle's colour settings: its ICC profiles through LittleCMS, the
// intent and black-point compensation, and the four transforms an import or
// export makes with them, each built once at its first need.
#pragma once

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COLOURSETTINGS {
 public:
  COLOURSETTINGS();
  COLOURSETTINGS(const COLOURSETTINGS&) = delete;
  COLOURSETTINGS& operator=(const COLOURSETTINGS&) = delete;
  ~COLOURSETTINGS();

  // False when LittleCMS could not make its context (memory is short).
  bool Usable() const { return m_context != nullptr; }
  // Conversions are made: a CMYK profile is set.
  bool Managed() const { return m_roles[0].hProfile != nullptr; }

  // The role's profile from its ICC bytes; source is how a sentence names it
  // (a path, or empty for bytes). CTHOST_OK, or CTHOST_ERR_PROFILE with *pWhy
  // and the role unchanged. Null bytes give the role its default back.
  int SetProfile(int nRole, const void* pBytes, size_t cbBytes, const std::string& source, std::string* pWhy);
  // CTHOST_OK, or CTHOST_ERR_PROFILE with *pWhy when the file cannot be read.
  int SetProfileFile(int nRole, const char* pszPath, std::string* pWhy);
  void SetIntent(int nIntent);
  void SetBlackPointCompensation(bool bOn);

  // The role's profile as used, its defaults built on the way: ICC bytes
  // (none for CMYK when unset), and its name for a verbose line.
  bool ProfileBytes(int nRole, std::vector<uint8_t>* pBytes, std::string* pWhy);
  const std::string& ProfileName(int nRole) const { return m_roles[nRole].name; }

  // The transform from depth nFrom to nTo (32 to 24 or 8, 24 or 8 to 32,
  // CTHOST_DEPTH_LAB to 24 or 32): CTHOST_OK, CTHOST_ERR_STATE without a
  // CMYK profile (Lab to RGB needs none), CTHOST_ERR_ARGUMENT
  // for another pair, CTHOST_ERR_PROFILE with *pWhy when the profiles cannot
  // make it.
  int Prepare(int nFrom, int nTo, std::string* pWhy);
  // The prepared transform, or null. LittleCMS's transforms may be run by
  // several threads at once; an import that runs on a thread of its own
  // keeps its transform alive past a change of the settings.
  cmsHTRANSFORM Transform(int nFrom, int nTo) const;
  std::shared_ptr<void> KeepTransform(int nFrom, int nTo) const;

  // What LittleCMS said last, for a sentence.
  void Heard(const char* pszText) { m_heard = pszText != nullptr ? pszText : ""; }

 private:
  struct ROLE {
    cmsHPROFILE hProfile = nullptr;  // null: the role's default
    std::vector<uint8_t> bytes;      // as given, to embed as they were
    std::string name;
  };
  // The role's profile, a default built when none is set; null on failure.
  cmsHPROFILE ProfileOf(int nRole, std::string* pWhy);
  void DropTransforms();
  std::string Heard() const;

  cmsContext m_context = nullptr;
  ROLE m_roles[3];
  cmsHPROFILE m_defaults[3] = {};
  int m_nIntent = INTENT_RELATIVE_COLORIMETRIC;
  bool m_bBlackPoint = true;
  std::shared_ptr<void> m_transforms[6];  // 32 to 24, 32 to 8, 24 to 32, 8 to 32, Lab to 24, Lab to 32
  std::string m_heard;
};

// The transform's index for the pair of depths, or -1.
int TransformIndex(int nFrom, int nTo);
