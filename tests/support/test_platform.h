// What the tests need of the operating system, the same on every platform:
// environment settings (which the host's language service reads), scratch
// directories, and resource modules holding a chosen string.
#pragma once

#include <filesystem>
#include <string>

#include "platform/winapi.h"

// Sets the process's environment setting; null removes it.
void SetTestEnvironment(const char* pszName, const char* pszValue);

// A new empty directory under the system's temporary directory.
std::filesystem::path MakeTestDirectory(const char* pszPrefix);

// Writes a resource module, as the host's language service loads it, that
// holds string uId with the text (UTF-8) and no other.
void WriteStringModule(const std::filesystem::path& path, UINT uId, const std::string& text);
