// DllRegisterServer and DllUnregisterServer: what WIC needs to find the
// decoder (its class, the decoders category, the container format, the
// extensions, the MIME type, the pixel formats, the pattern of the mark) and
// what Explorer needs to treat the extensions as pictures with thumbnails and
// a preview. Per machine, in the 64-bit view. The class's own keys are ours
// and go whole; on keys other programs share (.ct, KindMap) a value is
// written only where none is, and only a value that is still ours is removed.
#include <shlobj.h>
#include <wincodec.h>

#include <string>
#include <vector>

#include "cthost/cthost.h"
#include "plugins/wic/ids.h"
#include "plugins/wic/module.h"

#define CTWIC_WIDEN(s) L##s
#define CTWIC_WIDE(s) CTWIC_WIDEN(s)

namespace {

constexpr DWORD kMarkSize = sizeof CTHOST_MARK - 1;  // the text's bytes, not its zero
constexpr const wchar_t* kClasses = L"Software\\Classes";
constexpr const wchar_t* kKindMap = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap";
constexpr const wchar_t* kProgId = L"ctfilter.ctimage";
constexpr const wchar_t* kFriendlyName = L"Scitex CT Decoder";
constexpr const wchar_t* kMimeType = L"image/x-scitex-ct";
constexpr const wchar_t* kExtensions[] = {L".ct", L".sct"};
// Windows' own handlers for pictures that WIC decodes: the photo thumbnail
// provider under IThumbnailProvider's key (Explorer's thumbnails, and the
// preview pane, which shows a picture through it), the Photo Viewer as the
// picture's preview verb and among its programs to open with.
constexpr const wchar_t* kThumbnailHandlerKey = L"ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
constexpr const wchar_t* kPhotoThumbnailProvider = L"{C7657C4A-9F68-40fa-A4DF-96BC08EB3551}";
constexpr const wchar_t* kImagePreviewVerbKey = L"ShellEx\\ContextMenuHandlers\\ShellImagePreview";
constexpr const wchar_t* kPhotoViewer = L"{FFE2A43C-56B9-4bf5-9A79-CC6D4285608A}";
constexpr const wchar_t* kPhotoViewerOpenWith = L"OpenWithList\\PhotoViewer.dll";

struct REGVALUE {
  std::wstring base;       // under HKEY_LOCAL_MACHINE, never removed
  std::wstring sub;        // below base: created, and removed when left empty
  const wchar_t* pszName;  // null: the key's default value
  DWORD dwType;            // REG_NONE with no data and a null name: the key alone
  std::vector<BYTE> data;
};

std::wstring GuidText(const GUID& guid) {
  wchar_t sz[40] = {};
  StringFromGUID2(guid, sz, 40);
  return sz;
}

std::vector<BYTE> TextData(const std::wstring& text) {
  const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t));
}

std::vector<BYTE> DwordData(DWORD dw) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&dw);
  return std::vector<BYTE>(p, p + sizeof dw);
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD cch = GetModuleFileNameW(CtWicModule(), path.data(), static_cast<DWORD>(path.size()));
    if (cch == 0) return L"";
    if (cch < path.size()) {
      path.resize(cch);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_CtWicDecoder); }
std::wstring InstanceKey() {
  return L"CLSID\\" + GuidText(CATID_WICBitmapDecoders) + L"\\Instance\\" + GuidText(CLSID_CtWicDecoder);
}

// Keys wholly ours, under Software\Classes: removed with all below them.
std::vector<std::wstring> OwnedKeys() { return {ClassKey(), InstanceKey(), kProgId}; }

std::vector<REGVALUE> OwnedValues() {
  const std::wstring clsid = ClassKey();
  const auto text = [](const wchar_t* psz) { return TextData(psz); };
  std::vector<REGVALUE> values = {
      {kClasses, clsid, nullptr, REG_SZ, text(kFriendlyName)},
      {kClasses, clsid, L"FriendlyName", REG_SZ, text(kFriendlyName)},
      {kClasses, clsid, L"Author", REG_SZ, text(L"ctfilter")},
      {kClasses, clsid, L"Description", REG_SZ,
       text(L"Scitex CT raster images: the inks as CMYK, grey as grey")},
      {kClasses, clsid, L"Vendor", REG_SZ, TextData(GuidText(GUID_CtVendor))},
      {kClasses, clsid, L"ContainerFormat", REG_SZ, TextData(GuidText(GUID_CtContainerFormat))},
      {kClasses, clsid, L"Version", REG_SZ, text(CTWIC_WIDE(CTWIC_VERSION))},
      {kClasses, clsid, L"SpecVersion", REG_SZ, text(L"1.0.0.0")},
      {kClasses, clsid, L"MimeTypes", REG_SZ, text(kMimeType)},
      {kClasses, clsid, L"FileExtensions", REG_SZ, text(L".ct,.sct")},
      {kClasses, clsid, L"SupportAnimation", REG_DWORD, DwordData(0)},
      {kClasses, clsid, L"SupportChromakey", REG_DWORD, DwordData(0)},
      {kClasses, clsid, L"SupportLossless", REG_DWORD, DwordData(1)},
      {kClasses, clsid, L"SupportMultiframe", REG_DWORD, DwordData(0)},
      {kClasses, clsid + L"\\InprocServer32", nullptr, REG_SZ, TextData(ModulePath())},
      {kClasses, clsid + L"\\InprocServer32", L"ThreadingModel", REG_SZ, text(L"Both")},
      {kClasses, clsid + L"\\Formats\\" + GuidText(GUID_WICPixelFormat32bppCMYK), nullptr, REG_NONE, {}},
      {kClasses, clsid + L"\\Formats\\" + GuidText(GUID_WICPixelFormat8bppGray), nullptr, REG_NONE, {}},
      // The mark, so that a file is known by its bytes whatever its name.
      {kClasses, clsid + L"\\Patterns\\0", L"Position", REG_DWORD, DwordData(CTHOST_MARK_OFFSET)},
      {kClasses, clsid + L"\\Patterns\\0", L"Length", REG_DWORD, DwordData(kMarkSize)},
      {kClasses, clsid + L"\\Patterns\\0", L"Pattern", REG_BINARY,
       std::vector<BYTE>(CTHOST_MARK, CTHOST_MARK + kMarkSize)},
      {kClasses, clsid + L"\\Patterns\\0", L"Mask", REG_BINARY, std::vector<BYTE>(kMarkSize, 0xFF)},
      {kClasses, clsid + L"\\Patterns\\0", L"EndOfStream", REG_DWORD, DwordData(0)},
      {kClasses, InstanceKey(), L"CLSID", REG_SZ, TextData(GuidText(CLSID_CtWicDecoder))},
      {kClasses, InstanceKey(), L"FriendlyName", REG_SZ, text(kFriendlyName)},
      {kClasses, kProgId, nullptr, REG_SZ, text(L"Scitex CT image")},
  };
  return values;
}

std::vector<REGVALUE> SharedValues() {
  std::vector<REGVALUE> values;
  for (const wchar_t* pszExtension : kExtensions) {
    const std::wstring ext = pszExtension;
    values.push_back({kClasses, ext, nullptr, REG_SZ, TextData(kProgId)});
    values.push_back({kClasses, ext, L"Content Type", REG_SZ, TextData(kMimeType)});
    values.push_back({kClasses, ext, L"PerceivedType", REG_SZ, TextData(L"image")});
    values.push_back({kClasses, ext + L"\\OpenWithProgids", kProgId, REG_NONE, {}});
    values.push_back(
        {kClasses, ext + L"\\" + kThumbnailHandlerKey, nullptr, REG_SZ, TextData(kPhotoThumbnailProvider)});
    values.push_back({kClasses, ext + L"\\" + kPhotoViewerOpenWith, nullptr, REG_NONE, {}});
    values.push_back({kClasses, L"SystemFileAssociations\\" + ext + L"\\" + kImagePreviewVerbKey, nullptr, REG_SZ,
                      TextData(kPhotoViewer)});
    values.push_back({kKindMap, L"", pszExtension, REG_SZ, TextData(L"picture")});
  }
  return values;
}

std::wstring FullKey(const REGVALUE& value) {
  return value.sub.empty() ? value.base : value.base + L"\\" + value.sub;
}

bool IsKeyAlone(const REGVALUE& value) { return value.pszName == nullptr && value.dwType == REG_NONE; }

// ERROR_SUCCESS, or why the value could not be written. bShared: a value
// already there, other than ours, is left as it is.
LSTATUS WriteValue(const REGVALUE& value, bool bShared) {
  HKEY hKey = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, FullKey(value).c_str(), 0, nullptr, 0,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &hKey, nullptr);
  if (status != ERROR_SUCCESS || IsKeyAlone(value)) {
    if (hKey != nullptr) RegCloseKey(hKey);
    return status;
  }
  if (!bShared ||
      RegQueryValueExW(hKey, value.pszName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    status = RegSetValueExW(hKey, value.pszName, 0, value.dwType, value.data.data(),
                            static_cast<DWORD>(value.data.size()));
  }
  RegCloseKey(hKey);
  return status;
}

bool ValueIsOurs(HKEY hKey, const REGVALUE& value) {
  DWORD dwType = 0;
  DWORD cb = 0;
  if (RegQueryValueExW(hKey, value.pszName, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS) return false;
  if (dwType != value.dwType || cb != value.data.size()) return false;
  std::vector<BYTE> data(cb);
  if (cb != 0 && RegQueryValueExW(hKey, value.pszName, nullptr, nullptr, data.data(), &cb) != ERROR_SUCCESS) {
    return false;
  }
  return data == value.data;
}

bool KeyIsEmpty(HKEY hKey) {
  DWORD nSubKeys = 0;
  DWORD nValues = 0;
  return RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, &nSubKeys, nullptr, nullptr, &nValues, nullptr,
                          nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         nSubKeys == 0 && nValues == 0;
}

// Each key of sub, deepest first, that is left with no value and no subkey.
void RemoveEmptyKeys(const std::wstring& base, std::wstring sub) {
  while (!sub.empty()) {
    const std::wstring key = base + L"\\" + sub;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return;
    const bool bEmpty = KeyIsEmpty(hKey);
    RegCloseKey(hKey);
    if (!bEmpty || RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str()) != ERROR_SUCCESS) return;
    const size_t nSlash = sub.rfind(L'\\');
    sub = nSlash == std::wstring::npos ? std::wstring() : sub.substr(0, nSlash);
  }
}

// Removes the value where it is still ours, then the keys it leaves empty.
void RemoveSharedValue(const REGVALUE& value) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, FullKey(value).c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &hKey) !=
      ERROR_SUCCESS) {
    return;
  }
  if (ValueIsOurs(hKey, value)) RegDeleteValueW(hKey, value.pszName);
  RegCloseKey(hKey);
  RemoveEmptyKeys(value.base, value.sub);
}

void RemoveAll() {
  const std::wstring classes = kClasses;
  for (const std::wstring& key : OwnedKeys())
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L"\\" + key).c_str());
  for (const std::wstring& key : OwnedKeys())
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (classes + L"\\" + key).c_str());
  for (const REGVALUE& value : SharedValues()) RemoveSharedValue(value);
  // The decoders category's Instance key, when ours was its last entry.
  RemoveEmptyKeys(classes + L"\\CLSID\\" + GuidText(CATID_WICBitmapDecoders), L"Instance");
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  if (ModulePath().empty()) return E_UNEXPECTED;  // no path to register
  for (const REGVALUE& value : OwnedValues()) {
    const LSTATUS status = WriteValue(value, false);
    if (status != ERROR_SUCCESS) {
      RemoveAll();
      return HRESULT_FROM_WIN32(status);
    }
  }
  for (const REGVALUE& value : SharedValues()) {
    const LSTATUS status = WriteValue(value, true);
    if (status != ERROR_SUCCESS) {
      RemoveAll();
      return HRESULT_FROM_WIN32(status);
    }
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  RemoveAll();
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return S_OK;
}
