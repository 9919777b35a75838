// --files-from: the inputs of a batch as a list, one name a line or, with
// -0, each ended by NUL (names holding newlines, as find -print0 gives them).
#pragma once

#include <string>
#include <vector>

// Appends the list's names to *pNames; "-" reads standard input. Empty
// names are skipped, and a line's CR before its newline is dropped. False
// with a one-line reason when the list cannot be read.
bool ReadFileList(const std::string& path, bool bNullSeparated, std::vector<std::string>* pNames,
                  std::string* pError);
