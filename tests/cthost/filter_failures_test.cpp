// What the library makes of each way the filter side can fail, through a
// stand-in filter scripted by the file's name: every code of the filter in
// its sentence, rows that do not fit, and libraries that cannot serve.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/cthost/cthost_fixture.h"

namespace {

// The tests load a filter whose behaviour is scripted and check how the host reports each failure.
// The path built here chooses the variant when the host is created; the script then travels in the
// name of the CT file or of the export request. Filter codes, badly delivered rows and unusable
// libraries must each come back as a host code with a fitting sentence.
std::string FakeFilter(const char* pszKind) {
  return std::string(CTHOST_FAKE_FILTER_PREFIX) + pszKind + CTHOST_FAKE_FILTER_SUFFIX;
}

// A 4 x 3 colour file whose name is the script.
std::vector<uint8_t> ScriptedFile(const std::string& script) {
  // The size must equal the fixed 4 by 3 of the scripted filter, and the separation count must
  // match the mask's four bits. With an unsound header the host would name a field instead of
  // giving the code's own sentence. The filter reads 80 bytes of name, which limits the script's
  // length.
  CTFILESPEC spec;
  spec.nPixelsPerLine = 4;
  spec.nLines = 3;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  spec.name = script;
  return BuildCtFile(spec);
}

struct FAILURECASE {
  const char* pszScript;
  int nOpenCode;    // what the open gives
  int nImportCode;  // what an import then gives
};

// A failed open leaves no file, hence CTHOST_ERR_STATE from the import. The "rows:" scripts raise
// no filter error of their own, so the host has to check what it is given. The filter numbers rows
// from the bottom, 2 being the top of three: "rows:order" sends 1 then 2, "rows:many" sends 3, and
// "rows:few" stops after two rows yet reports success, which only a count can catch.
constexpr FAILURECASE kFailures[] = {
    {"open:2", CTHOST_ERR_NOMEMORY, CTHOST_ERR_STATE},
    {"open:4", CTHOST_ERR_READ, CTHOST_ERR_STATE},
    {"open:5", CTHOST_ERR_CALLBACK, CTHOST_ERR_STATE},
    {"open:6", CTHOST_ERR_BADFORMAT, CTHOST_ERR_STATE},
    {"open:7", CTHOST_ERR_UNSUPPORTED, CTHOST_ERR_STATE},
    {"open:14", CTHOST_ERR_ABORTED, CTHOST_ERR_STATE},
    {"open:0", CTHOST_ERR_BINDING, CTHOST_ERR_STATE},
    {"import:2", CTHOST_OK, CTHOST_ERR_NOMEMORY},
    {"import:4", CTHOST_OK, CTHOST_ERR_READ},
    {"import:5", CTHOST_OK, CTHOST_ERR_CALLBACK},
    {"import:6", CTHOST_OK, CTHOST_ERR_BADFORMAT},
    {"import:7", CTHOST_OK, CTHOST_ERR_UNSUPPORTED},
    {"import:14", CTHOST_OK, CTHOST_ERR_ABORTED},
    {"rows:wide", CTHOST_OK, CTHOST_ERR_BADROWS},
    {"rows:twice", CTHOST_OK, CTHOST_ERR_BADROWS},
    {"rows:few", CTHOST_OK, CTHOST_ERR_BADROWS},
    {"rows:order", CTHOST_OK, CTHOST_ERR_BADROWS},
    {"rows:null", CTHOST_OK, CTHOST_ERR_BADROWS},
    {"rows:many", CTHOST_OK, CTHOST_ERR_BADROWS},
    {"fine", CTHOST_OK, CTHOST_OK},
};

TEST(CtHostFilterFailures, EachCodeOfTheFilterComesBackWithItsSentence) {
  // One host runs the whole table, so a failure must not linger; the closing "fine" case shows
  // that it still works after all the others.
  HOSTPTR host = MakeHost(FakeFilter("scripted").c_str());
  for (const FAILURECASE& test : kFailures) {
    const std::vector<uint8_t> file = ScriptedFile(test.pszScript);
    EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), test.nOpenCode) << test.pszScript;
    EXPECT_EQ(CtHostErrorCode(host.get()), test.nOpenCode) << test.pszScript;
    // A sound header: no field to blame, so the code's own sentence.
    EXPECT_STREQ(CtHostErrorMessage(host.get()), CtHostDescribeError(test.nOpenCode)) << test.pszScript;
    CTHOST_IMPORT request{};
    // The scripted filter delivers four bytes a pixel whatever is asked, so the depth has to be
    // 32.
    request.nDepth = 32;
    const COLLECTED got = CollectImport(host.get(), request);
    EXPECT_EQ(got.nCode, test.nImportCode) << test.pszScript;
    if (test.nOpenCode == CTHOST_OK) {
      EXPECT_STREQ(CtHostErrorMessage(host.get()), CtHostDescribeError(test.nImportCode)) << test.pszScript;
    }
  }
}

TEST(CtHostFilterFailures, AnUnknownCodeIsStatedAsANumber) {
  HOSTPTR host = MakeHost(FakeFilter("scripted").c_str());
  const std::vector<uint8_t> file = ScriptedFile("open:9");
  // A code the host does not know is passed on unchanged, and its number is worked into the
  // sentence. CtHostDescribeError has no fixed text for it and gives null.
  EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), 9);
  EXPECT_STREQ(CtHostErrorMessage(host.get()), "the filter failed with code 9");
  EXPECT_EQ(CtHostDescribeError(9), nullptr);
}

TEST(CtHostFilterFailures, ExportFailuresOfTheFilter) {
  HOSTPTR host = MakeHost(FakeFilter("scripted").c_str());
  // The same filter code can mean different things by direction: 6 is a bad format on import but a
  // palette error in this depth 8 export. With two rows, "getrow:skip" first asks for filter row
  // 0, which is the lower one, so the host sees row 1 requested before row 0.
  struct {
    const char* pszName;
    int nDepth;
    int nCode;
  } const kCases[] = {
      {"export:2", 32, CTHOST_ERR_NOMEMORY},  {"export:5", 32, CTHOST_ERR_CALLBACK},
      {"export:7", 24, CTHOST_ERR_UNSUPPORTED}, {"export:6", 8, CTHOST_ERR_PALETTE},
      {"export:14", 32, CTHOST_ERR_ABORTED},  {"getrow:skip", 32, CTHOST_ERR_BADROWS},
      {"fine", 32, CTHOST_OK},
  };
  for (const auto& test : kCases) {
    ROWS rows;
    rows.nWidth = 3;
    rows.nHeight = 2;
    rows.nDepth = test.nDepth;
    // The pixel value does not matter, but the width and depth must be set first because RowBytes
    // depends on them.
    rows.bytes.assign(rows.RowBytes() * 2, 7);
    CTHOST_EXPORT request{};
    request.nWidth = 3;
    request.nHeight = 2;
    request.nDepth = test.nDepth;
    request.pszName = test.pszName;
    std::vector<uint8_t> written;
    EXPECT_EQ(ExportToBytes(host.get(), request, rows, &written), test.nCode) << test.pszName;
    EXPECT_STREQ(CtHostErrorMessage(host.get()), CtHostDescribeError(test.nCode)) << test.pszName;
  }
}

TEST(CtHostFilterFailures, LibrariesThatCannotServe) {
  const std::vector<uint8_t> file = ScriptedFile("fine");
  struct {
    std::string path;
    int nCode;
    const char* pszInMessage;
  } const kCases[] = {
      {FakeFilter("missing"), CTHOST_ERR_NOFILTER, "cannot be loaded"},
      {FakeFilter("noentry"), CTHOST_ERR_NOFILTER, "has no FilterEntry"},
      {FakeFilter("unbound"), CTHOST_ERR_BINDING, "resource module"},
  };
  for (const auto& test : kCases) {
    HOSTPTR host = MakeHost(test.path.c_str());
    // Creating the host succeeds even with an unusable library; the failure comes from the first
    // call that needs the filter.
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), test.nCode) << test.path;
    // Only a fragment is compared, which leaves the rest of the sentence free to change.
    EXPECT_NE(std::string(CtHostErrorMessage(host.get())).find(test.pszInMessage), std::string::npos)
        << CtHostErrorMessage(host.get());
    CTHOST_EXPORT request{};
    request.nWidth = 1;
    request.nHeight = 1;
    request.nDepth = 32;
    ROWS rows{1, 1, 32, {0, 0, 0, 0}};
    std::vector<uint8_t> written;
    // Exporting needs no open file, so the code here is again that of the library and not
    // CTHOST_ERR_STATE.
    EXPECT_EQ(ExportToBytes(host.get(), request, rows, &written), test.nCode) << test.path;
  }
}

TEST(CtHostErrors, EveryCodeHasItsOwnSentence) {
  const int kCodes[] = {CTHOST_ERR_NOMEMORY,   CTHOST_ERR_READ,       CTHOST_ERR_CALLBACK,
                        CTHOST_ERR_BADFORMAT,  CTHOST_ERR_UNSUPPORTED, CTHOST_ERR_ABORTED,
                        CTHOST_ERR_NOFILTER,   CTHOST_ERR_BINDING,    CTHOST_ERR_OPEN,
                        CTHOST_ERR_SHORTHEADER, CTHOST_ERR_TRUNCATED, CTHOST_ERR_ARGUMENT,
                        CTHOST_ERR_REGION,     CTHOST_ERR_BADROWS,    CTHOST_ERR_WRITE,
                        CTHOST_ERR_EXISTS,     CTHOST_ERR_NOMEM_HOST, CTHOST_ERR_STATE,
                        CTHOST_ERR_STOPPED,    CTHOST_ERR_RESOLUTION, CTHOST_ERR_PALETTE};
  // The set drops duplicates, so two codes sharing a sentence would make it smaller than the list
  // of codes. A new code is covered only once it is added to that list.
  std::set<std::string> sentences;
  for (int nCode : kCodes) {
    const char* pszText = CtHostDescribeError(nCode);
    // This must stop the test on null, because building a string from a null pointer is undefined.
    ASSERT_NE(pszText, nullptr) << nCode;
    EXPECT_STRNE(pszText, "") << nCode;
    sentences.insert(pszText);
  }
  EXPECT_EQ(sentences.size(), std::size(kCodes));
  // Success has an empty sentence while unknown codes have none at all. The tables above rely on
  // this when they compare the message after a call that succeeds.
  EXPECT_STREQ(CtHostDescribeError(CTHOST_OK), "");
  EXPECT_EQ(CtHostDescribeError(1), nullptr);
  EXPECT_EQ(CtHostDescribeError(-1), nullptr);
}

}  // namespace
