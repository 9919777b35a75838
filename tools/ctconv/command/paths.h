// File names as ctconv takes them apart: the folder, the base name, the stem,
// and the key two names that reach one file share.
#pragma once

#include <string>
#include <vector>

std::string BaseNameOfPath(const std::string& path);  // "a/b.ct" -> "b.ct"
std::string StemOfPath(const std::string& path);      // "a/b.ct" -> "b"; ".ct" stays ".ct"

// The path's folders as parts, "." dropped and ".." taken back ("./x/../y/a.ct"
// gives {"y"}); a root or drive becomes a plain first part ("/srv/a.ct" gives
// {"srv"}, "C:\x\a.ct" on Windows {"C", "x"}). False when ".." goes above
// the start.
bool FolderPartsOfPath(const std::string& path, std::vector<std::string>* pParts);

// Equal for two spellings of one path in the same working folder: "./a//b"
// and "a/b"; case folded where file systems ignore it (Windows, macOS).
std::string PathKey(const std::string& path);

// Makes the folders of a path below an existing one ("out", {"x", "y"}
// makes out/x and out/x/y); 0 or an errno value.
int MakeFolders(const std::string& base, const std::vector<std::string>& parts);

// Makes the folder and those above it that are missing (mkdir -p); 0 or an
// errno value (ENOTDIR when it is there as something else). *pbMade: the
// folder itself was made.
int MakeDirectoryPath(const std::string& path, bool* pbMade);
