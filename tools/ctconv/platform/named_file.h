// A file by its UTF-8 name, on every platform: the lists, manifests and
// outputs a batch reads and writes beside the images.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include "tools/ctconv/platform/windows_files.h"
#else
#include <sys/stat.h>
#endif

inline FILE* OpenNamedFile(const std::string& path, const char* pszMode) {
#ifdef _WIN32
  return OpenFileUtf8(path, pszMode);
#else
  return std::fopen(path.c_str(), pszMode);
#endif
}

inline bool NamedFileExists(const std::string& path) {
#ifdef _WIN32
  return PathExistsUtf8(path);
#else
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
#endif
}

inline bool IsNamedDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}
