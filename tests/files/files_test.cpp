// The files library: UTF-8 and UTF-16 both ways, and an output staged beside
// its target that never lands on a file it must not replace.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/native_files.h"
#include "files/staged_file.h"
#include "files/utf.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

TEST(Utf, MalformedSequencesBecomeReplacementCharacters) {
  const struct {
    const char* pszName;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII", "CT 1", u"CT 1"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"a sequence cut short", "a\xE2\x82", u"a\uFFFD\uFFFD"},
      {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"a surrogate spelt in UTF-8", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a lead byte no sequence has", "\xF8", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
  }
  EXPECT_EQ(Utf8FromUtf16(u"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(Utf8FromUtf16(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(Utf8FromUtf16(nullptr), "");
}

// A folder of its own for each test, removed at the end.
class STAGEDFOLDER {
 public:
  explicit STAGEDFOLDER(const char* pszName)
      : m_path(fs::temp_directory_path() / (std::string("ctfiles-") + pszName + "-" + std::to_string(Pid()))) {
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~STAGEDFOLDER() { fs::remove_all(m_path); }
  std::string File(const char* pszName) const { return (m_path / pszName).string(); }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_path), {})); }

 private:
  static long Pid() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
  }
  fs::path m_path;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(StagedFile, LandsWholeOrNotAtAll) {
  STAGEDFOLDER folder("lands");
  const std::string target = folder.File("out.ct");

  STAGEDFILE file;
  ASSERT_EQ(file.Create(target, false), 0);
  ASSERT_TRUE(file.Write("new", 3));
  EXPECT_FALSE(fs::exists(target));  // nothing at the target before the commit
  EXPECT_EQ(file.Commit(), 0);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(folder.Entries(), 1u);

  // An existing target: refused at once, or replaced when asked.
  STAGEDFILE again;
  EXPECT_EQ(again.Create(target, false), EEXIST);
  ASSERT_EQ(again.Create(target, true), 0);
  ASSERT_TRUE(again.Write("newer", 5));
  EXPECT_EQ(again.Commit(), 0);
  EXPECT_EQ(Contents(target), "newer");

  // Discarded, it leaves nothing beside the target.
  {
    STAGEDFILE dropped;
    ASSERT_EQ(dropped.Create(folder.File("dropped.ct"), false), 0);
    ASSERT_TRUE(dropped.Write("x", 1));
  }
  EXPECT_EQ(folder.Entries(), 1u);
}

TEST(StagedFile, NeverLandsOnATargetThatAppearedMeanwhile) {
  STAGEDFOLDER folder("raced");
  const std::string target = folder.File("out.ct");
  STAGEDFILE file;
  ASSERT_EQ(file.Create(target, false), 0);
  ASSERT_TRUE(file.Write("mine", 4));
  Put(target, "theirs");  // another program wrote it while this one worked
  EXPECT_EQ(file.Commit(), EEXIST);
  EXPECT_EQ(Contents(target), "theirs");
  EXPECT_EQ(folder.Entries(), 1u);  // and the temporary file is gone
}

TEST(StagedFile, MissingFolderIsAnErrnoValue) {
  STAGEDFOLDER folder("missing");
  STAGEDFILE file;
  EXPECT_EQ(file.Create(folder.File("no-such-folder/out.ct"), false), ENOENT);
  EXPECT_EQ(file.Commit(), EBADF);
}

#ifndef _WIN32
// A library never calls RememberFileMode: the mode is read for each file,
// without changing the umask. In a child, so the umask changed is its own.
TEST(StagedFile, NewFilesFollowTheUmask) {
  STAGEDFOLDER folder("mode");
  const std::string target = folder.File("out.ct");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    umask(027);
    STAGEDFILE file;
    const bool bOk = file.Create(target, false) == 0 && file.Commit() == 0;
    const mode_t nAfter = umask(0);
    _exit(bOk && nAfter == 027 ? 0 : 1);
  }
  int nStatus = 0;
  ASSERT_EQ(waitpid(child, &nStatus, 0), child);
  ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}
#endif

}  // namespace
