// A folder by its UTF-8 name, on every platform: where a batch puts its
// outputs (files themselves: files/native_files.h).
#pragma once

#include <filesystem>
#include <string>

inline bool IsNamedDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}
