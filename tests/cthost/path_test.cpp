// Exports to a path and opens from one, by UTF-8 names on every platform (on
// Windows through the wide API): the temporary file beside the target, an
// existing file kept unless replacing was asked for, nothing left on failure.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ct/ctformat.h"
#include "tests/cthost/cthost_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// The names in a directory, in UTF-8, sorted.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(Utf8Path(directory))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct ROWSOURCE {
  const ROWS* pRows;
  int32_t nStopAt;  // the row whose request is refused; -1: none
};

int GetRow(void* pUser, int32_t nRow, uint8_t* pPixels, int32_t /*nWidth*/) {
  const ROWSOURCE& source = *static_cast<const ROWSOURCE*>(pUser);
  if (nRow == source.nStopAt) return 0;
  std::copy_n(source.pRows->Row(nRow), source.pRows->RowBytes(), pPixels);
  return 1;
}

ROWS GreyRows(uint8_t bySeed) {
  ROWS rows;
  rows.nWidth = 5;
  rows.nHeight = 3;
  rows.nDepth = 8;
  rows.bytes.resize(rows.RowBytes() * rows.nHeight);
  for (size_t i = 0; i < rows.bytes.size(); ++i) rows.bytes[i] = static_cast<uint8_t>(bySeed + i * 11);
  return rows;
}

int ExportRows(CTHOST* pHost, const ROWS& rows, const std::string& path, int bReplace, int32_t nStopAt = -1) {
  CTHOST_EXPORT request{};
  request.nWidth = rows.nWidth;
  request.nHeight = rows.nHeight;
  request.nDepth = rows.nDepth;
  request.pszName = "path";
  ROWSOURCE source{&rows, nStopAt};
  return CtHostExportPath(pHost, &request, GetRow, &source, path.c_str(), bReplace);
}

ROWS ImportPath(CTHOST* pHost, const std::string& path) {
  EXPECT_EQ(CtHostOpenPath(pHost, path.c_str()), CTHOST_OK) << CtHostErrorMessage(pHost);
  const COLLECTED got = CollectImport(pHost, CTHOST_IMPORT{});
  EXPECT_EQ(got.nCode, CTHOST_OK) << CtHostErrorMessage(pHost);
  CtHostCloseFile(pHost);
  return got.rows;
}

TEST(CtHostPath, ExportsAndOpensByUtf8NamesReplacingOnlyWhenAsked) {
  const std::string directory = ScratchPath("paths-Grüße");
  fs::remove_all(Utf8Path(directory));
  fs::create_directories(Utf8Path(directory));
  HOSTPTR host = MakeHost();
  for (const char* pszName : {"Grüße-画像.ct", "plain.ct"}) {
    const std::string target = directory + "/" + pszName;
    const ROWS first = GreyRows(1);
    const ROWS second = GreyRows(100);
    ASSERT_EQ(ExportRows(host.get(), first, target, 0), CTHOST_OK) << CtHostErrorMessage(host.get());
    EXPECT_EQ(ImportPath(host.get(), target), first) << pszName;

    EXPECT_EQ(ExportRows(host.get(), second, target, 0), CTHOST_ERR_EXISTS) << pszName;
    EXPECT_EQ(ImportPath(host.get(), target), first) << pszName;
    // A refused row stops the export: the file it would replace stays as it was.
    EXPECT_EQ(ExportRows(host.get(), second, target, 1, 1), CTHOST_ERR_STOPPED) << pszName;
    EXPECT_EQ(ImportPath(host.get(), target), first) << pszName;

    ASSERT_EQ(ExportRows(host.get(), second, target, 1), CTHOST_OK) << CtHostErrorMessage(host.get());
    EXPECT_EQ(ImportPath(host.get(), target), second) << pszName;
    EXPECT_EQ(Entries(directory), std::vector<std::string>{pszName}) << "no temporary file is left";
    fs::remove(Utf8Path(target));
  }
  // Into a folder that does not exist, and from a folder: failures with a reason.
  EXPECT_EQ(ExportRows(host.get(), GreyRows(1), directory + "/missing/out.ct", 0), CTHOST_ERR_WRITE);
  EXPECT_STRNE(CtHostErrorMessage(host.get()), "");
  EXPECT_EQ(CtHostOpenPath(host.get(), directory.c_str()), CTHOST_ERR_OPEN);
  EXPECT_NE(std::string(CtHostErrorMessage(host.get())).find("not a regular file"), std::string::npos)
      << CtHostErrorMessage(host.get());
  EXPECT_TRUE(Entries(directory).empty());
  fs::remove_all(Utf8Path(directory));
}

// A file cut short after the open, by another program as far as the library
// can tell: stored by rows or by columns (read through a window of its stored
// lines), the import fails with a code and a sentence. Never a fault (a
// mapped file cut short raised SIGBUS in the reading program).
TEST(CtHostPath, AFileCutAfterTheOpenIsAnErrorOrReadAsItWas) {
  for (const uint8_t byScan : {uint8_t{0}, uint8_t{CTSCAN_TRANSPOSED}}) {
    SCOPED_TRACE(static_cast<int>(byScan));
    const std::vector<uint8_t> file = MakeCtFile(300, 200, 8, byScan);
    const std::string path = ScratchPath("cut.ct");
    WriteWholeFile(path, file);
    HOSTPTR host = MakeHost();
    ASSERT_EQ(CtHostOpenPath(host.get(), path.c_str()), CTHOST_OK) << CtHostErrorMessage(host.get());
    std::error_code error;
    fs::resize_file(Utf8Path(path), 2048 + 300, error);
    // Windows lets no one write to a file the library has open: nothing is cut there.
    if (!error) {
      CTHOST_IMPORT request{};
      request.nDepth = 8;
      request.nOrder = CTHOST_ORDER_TOP_FIRST;
      const COLLECTED collected = CollectImport(host.get(), request);
      EXPECT_EQ(collected.nCode, CTHOST_ERR_TRUNCATED);
      EXPECT_STREQ(CtHostErrorMessage(host.get()), "the image data is shorter than the header says");
    }
    host.reset();
    fs::remove(Utf8Path(path));
  }
}

#ifndef _WIN32
// A FIFO with no writer would hold an ordinary open for ever.
TEST(CtHostPath, AFifoIsRefusedWithoutWaiting) {
  const std::string path = ScratchPath("fifo.ct");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  HOSTPTR host = MakeHost();
  EXPECT_EQ(CtHostOpenPath(host.get(), path.c_str()), CTHOST_ERR_OPEN);
  EXPECT_STREQ(CtHostErrorMessage(host.get()), "the input cannot be opened: it is not a regular file");
  fs::remove(Utf8Path(path));
}
#endif

}  // namespace
