#include "tools/ctconv/command/paths.h"

#include <cctype>
#include <cerrno>

#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#include "files/utf.h"
#endif

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (!IsSeparator(c)) {
      part.push_back(c);
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

std::string BaseNameOfPath(const std::string& path) {
  size_t nAt = path.size();
  while (nAt > 0 && !IsSeparator(path[nAt - 1])) --nAt;
  return path.substr(nAt);
}

std::string StemOfPath(const std::string& path) {
  const std::string base = BaseNameOfPath(path);
  const size_t nDot = base.find_last_of('.');
  return nDot == std::string::npos || nDot == 0 ? base : base.substr(0, nDot);
}

bool FolderPartsOfPath(const std::string& path, std::vector<std::string>* pParts) {
  std::vector<std::string> parts = SplitPath(path);
  if (!parts.empty() && !path.empty() && !IsSeparator(path.back())) parts.pop_back();  // the file's own name
  pParts->clear();
  for (std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (pParts->empty()) return false;
      pParts->pop_back();
      continue;
    }
#ifdef _WIN32
    if (pParts->empty() && part.size() == 2 && part[1] == ':') part.pop_back();  // "C:" -> "C"
#endif
    pParts->push_back(part);
  }
  return true;
}

std::string PathKey(const std::string& path) {
  std::string key = path.size() > 0 && IsSeparator(path[0]) ? "/" : "";
  std::vector<std::string> kept;
  for (const std::string& part : SplitPath(path)) {
    if (part == ".") continue;
    kept.push_back(part);  // ".." kept: through a link it need not undo the part before
  }
  for (size_t i = 0; i < kept.size(); ++i) key += (i == 0 ? "" : "/") + kept[i];
#if defined(_WIN32) || defined(__APPLE__)
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
  return key;
}

int MakeFolders(const std::string& base, const std::vector<std::string>& parts) {
  std::string path = base;
  for (const std::string& part : parts) {
    path += "/" + part;
#ifdef _WIN32
    const std::u16string wide = Utf16FromUtf8(path);
    const int nResult = _wmkdir(reinterpret_cast<const wchar_t*>(wide.c_str()));
#else
    const int nResult = mkdir(path.c_str(), 0777);
#endif
    if (nResult != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int MakeDirectoryPath(const std::string& path, bool* pbMade) {
  *pbMade = false;
  std::string folder = path;
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  const auto Make = [](const std::string& name) {
#ifdef _WIN32
    const std::u16string wide = Utf16FromUtf8(name);
    return _wmkdir(reinterpret_cast<const wchar_t*>(wide.c_str())) == 0 ? 0 : errno;
#else
    return mkdir(name.c_str(), 0777) == 0 ? 0 : errno;
#endif
  };
  // The folders above first; one that fails (a drive, a share's root, one
  // that is there) shows in the last one's result if it mattered.
  for (size_t i = 1; i < folder.size(); ++i) {
    if (IsSeparator(folder[i]) && !IsSeparator(folder[i - 1])) Make(folder.substr(0, i));
  }
  const int nErrno = Make(folder);
  *pbMade = nErrno == 0;
  if (nErrno != EEXIST) return nErrno;
#ifdef _WIN32
  const std::u16string wide = Utf16FromUtf8(folder);
  struct _stat64 info;
  const bool bFolder = _wstat64(reinterpret_cast<const wchar_t*>(wide.c_str()), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
#else
  struct stat info;
  const bool bFolder = stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
  return bFolder ? 0 : ENOTDIR;
}
