/*
 * Reads a list of names from a file or standard input in blocks and splits it byte by byte at the
 * chosen end mark. The name being built outlives each block, so one that spans two blocks comes
 * out whole. Names found before an error stay in the caller's list.
 */
#include "tools/ctconv/command/file_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/native_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

bool ReadFileList(const std::string& path, bool bNullSeparated, std::vector<std::string>* pNames,
                  std::string* pError) {
  const bool bStandardInput = path == "-";
#ifdef _WIN32
  // In text mode Windows would translate line ends and take Ctrl-Z for the end of the input.
  if (bStandardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
  errno = 0;
  FILE* pFile = bStandardInput ? stdin : OpenFileUtf8(path, "rb");
  const std::string shown = bStandardInput ? "standard input" : path;
  if (pFile == nullptr) {
    *pError = "--files-from " + shown + ": " + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  const char cEnd = bNullSeparated ? '\0' : '\n';
  std::string name;
  const auto Finish = [&] {
    // With NUL as the end mark a trailing CR belongs to the name and stays.
    if (!bNullSeparated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) pNames->push_back(name);
    name.clear();
  };
  char buffer[1 << 16];
  size_t cbRead = 0;
  while ((cbRead = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) {
    for (size_t i = 0; i < cbRead; ++i) {
      if (buffer[i] == cEnd) {
        Finish();
      } else if (buffer[i] == '\0') {
        if (!bStandardInput) std::fclose(pFile);
        *pError = "--files-from " + shown + ": a name holds a NUL byte (-0 reads names each ended by NUL)";
        return false;
      } else {
        name.push_back(buffer[i]);
      }
    }
  }
  // The last name may lack its end mark; if it had one, the name is empty here and nothing is
  // added.
  Finish();
  // fread returns 0 at the end and on an error alike; only the stream tells them apart, and it
  // must be asked before it is closed.
  const bool bFailed = std::ferror(pFile) != 0;
  if (!bStandardInput) std::fclose(pFile);
  if (bFailed) {
    *pError = "--files-from " + shown + ": read error";
    return false;
  }
  return true;
}
