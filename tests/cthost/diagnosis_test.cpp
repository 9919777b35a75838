// Headers the open refuses: the code, and the sentence that names the field.
#include <gtest/gtest.h>

#include <functional>

#include "tests/cthost/cthost_fixture.h"

namespace {

// Feeds the in-memory open damaged and shortened inputs and checks both the error code and the
// exact sentence the host keeps for it. The header cases each start from a valid file of 4 pixels
// by 3 lines, change a few bytes and expect one refusal. The short inputs reuse a valid buffer
// with a smaller length. The last test allows truncated data and compares the import with the
// fixture's own decoding of a completed copy. In each test one host handle serves several opens,
// so a refusal must leave it usable.
struct HEADERCASE {
  // Edits the file in place and may touch several bytes, so that no earlier check refuses the case
  // first.
  std::function<void(std::vector<uint8_t>*)> change;
  int nCode;
  // Compared as a whole string, so rewording a message in the library means changing it here too.
  const char* pszSentence;
};

// Overwrites bytes without a closing zero. The text must fill its 12-byte field, or old digits
// stay behind it, and it must end inside the file.
void PutText(std::vector<uint8_t>* pFile, size_t nOffset, const char* pszText) {
  for (size_t i = 0; pszText[i] != 0; ++i) (*pFile)[nOffset + i] = static_cast<uint8_t>(pszText[i]);
}

TEST(CtHostDiagnosis, EachRefusedHeaderNamesItsField) {
  const HEADERCASE kCases[] = {
      {[](auto* p) { (*p)[81] = 'X'; }, CTHOST_ERR_BADFORMAT,
       "the file-type mark at byte 80 is \"CX\", not \"CT\": not a CT file"},
      {[](auto* p) { (*p)[1024] = 2; }, CTHOST_ERR_BADFORMAT,
       "the units byte 2 is neither 0 (millimetres) nor 1 (inches)"},
      {[](auto* p) { (*p)[1027] = 16; }, CTHOST_ERR_BADFORMAT,
       "the separation mask 16 has bits beyond the four separations (1 to 15)"},
      {[](auto* p) { (*p)[1080] = 9; }, CTHOST_ERR_BADFORMAT, "the scan direction 9 is not one of 0 to 7"},
      {[](auto* p) { (*p)[1025] = 5; }, CTHOST_ERR_UNSUPPORTED, "the separation count 5 is more than 4"},
      {[](auto* p) { (*p)[1025] = 3; }, CTHOST_ERR_UNSUPPORTED,
       "the separation count 3 does not match the mask's 4 bits"},
      {[](auto* p) {
         (*p)[1025] = 2;
         (*p)[1027] = 8;
       },
       CTHOST_ERR_UNSUPPORTED, "the separation count 2 does not match the mask's 1 bit"},
      {[](auto* p) { PutText(p, 1068, "+99999999999"); }, CTHOST_ERR_UNSUPPORTED,
       "the pixels per line \"+99999999999\" do not fit in 32 bits"},
      {[](auto* p) { PutText(p, 1056, "-99999999999"); }, CTHOST_ERR_UNSUPPORTED,
       "the line count \"-99999999999\" does not fit in 32 bits"},
      {[](auto* p) { PutText(p, 1056, "+00000000000"); }, CTHOST_ERR_UNSUPPORTED,
       "the line count \"+00000000000\" reads as 0, which is not positive"},
      {[](auto* p) { PutText(p, 1056, "+0000000abc6"); }, CTHOST_ERR_UNSUPPORTED,
       "the line count \"+0000000abc6\" reads as 0, which is not positive"},
      {[](auto* p) { PutText(p, 1068, "-00000000004"); }, CTHOST_ERR_UNSUPPORTED,
       "the pixels per line \"-00000000004\" read as -4, which is not positive"},
      {[](auto* p) { PutText(p, 1056, "+01000000000"); }, CTHOST_ERR_UNSUPPORTED,
       "1000000000 lines of 4 pixels are more than the filter can address (its data and image must "
       "stay below 2 GiB)"},
      // Found by fuzzing: sizes whose product passes 63 bits, or a host row past 32 bits.
      {[](auto* p) {
         // The product is about 4.6e18 pixels; times 3 separations it is about 1.4e19, past the
         // signed 64-bit limit of about 9.2e18. Mask 7 has three bits and so agrees with the count
         // 3, which lets the header reach the size check.
         PutText(p, 1056, "+02147483647");
         PutText(p, 1068, "+02147483647");
         (*p)[1025] = 3;
         (*p)[1027] = 7;
       },
       CTHOST_ERR_UNSUPPORTED,
       "2147483647 lines of 2147483647 pixels are more than the filter can address (its data and image "
       "must stay below 2 GiB)"},
      {[](auto* p) {
         // Scan direction 4 turns stored lines into image columns, so one row is 2147483647 pixels
         // wide, the largest signed 32-bit value. Anything added to it in that type would
         // overflow.
         PutText(p, 1056, "+02147483647");
         (*p)[1025] = 1;
         (*p)[1027] = 8;
         (*p)[1080] = 4;
       },
       CTHOST_ERR_UNSUPPORTED,
       "2147483647 lines of 4 pixels are more than the filter can address (its data and image must "
       "stay below 2 GiB)"},
  };
  HOSTPTR host = MakeHost();
  for (const HEADERCASE& test : kCases) {
    // Built anew for each case, so that changes do not pile up.
    std::vector<uint8_t> file = MakeCtFile(4, 3, 15);
    test.change(&file);
    EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), file.size()), test.nCode) << test.pszSentence;
    EXPECT_STREQ(CtHostErrorMessage(host.get()), test.pszSentence);
    CTHOST_INFO info{};
    EXPECT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_ERR_STATE);  // nothing stays open
  }
}

TEST(CtHostDiagnosis, ShortInputs) {
  HOSTPTR host = MakeHost();
  const std::vector<uint8_t> file = MakeCtFile(4, 3, 15);
  // One byte short of a header, but the mark at bytes 80 and 81 is there, so the input counts as a
  // cut CT file and not as a foreign one.
  EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), 2047), CTHOST_ERR_SHORTHEADER);
  EXPECT_STREQ(CtHostErrorMessage(host.get()), "the input holds 2047 bytes, fewer than the 2048 of a CT header");
  // With 81 bytes the input ends between the C and the T. The missing mark is reported ahead of
  // the short header.
  EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), 81), CTHOST_ERR_BADFORMAT);
  EXPECT_STREQ(CtHostErrorMessage(host.get()), "the input is not a CT file: it has no CT mark at byte 80");
  EXPECT_EQ(CtHostOpenMemory(host.get(), file.data(), 0), CTHOST_ERR_BADFORMAT);
  EXPECT_STREQ(CtHostErrorMessage(host.get()), "the input is empty: not a CT file");
  // Longer than a header, so only the absent mark can refuse it.
  const std::vector<uint8_t> notCt(4096, 'x');
  EXPECT_EQ(CtHostOpenMemory(host.get(), notCt.data(), notCt.size()), CTHOST_ERR_BADFORMAT);
}

TEST(CtHostDiagnosis, DataCutShortFailsUnlessAllowed) {
  const std::vector<uint8_t> whole = MakeCtFile(4, 3, 15);
  // The whole file takes 2048 + 3 lines * 4 separations * 4 pixels = 2096 bytes; the cut one holds
  // 2086.
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 10);
  HOSTPTR host = MakeHost();
  EXPECT_EQ(CtHostOpenMemory(host.get(), cut.data(), cut.size()), CTHOST_ERR_TRUNCATED);
  EXPECT_STREQ(CtHostErrorMessage(host.get()),
               ("the file holds " + std::to_string(cut.size()) + " bytes, but its header and stored lines take " +
                std::to_string(whole.size()))
                   .c_str());

  // The setting stays with the handle and also covers the opens in the loop below.
  CtHostAllowTruncated(host.get(), 1);
  ASSERT_EQ(CtHostOpenMemory(host.get(), cut.data(), cut.size()), CTHOST_OK);
  CTHOST_INFO info{};
  ASSERT_EQ(CtHostGetInfo(host.get(), &info), CTHOST_OK);
  // The two sizes differ by the 10 missing bytes, which is how a caller can tell that an allowed
  // file is incomplete.
  EXPECT_EQ(info.cbFile, static_cast<int64_t>(cut.size()));
  EXPECT_EQ(info.cbExpected, static_cast<int64_t>(whole.size()));
  // The missing bytes read as no ink.
  std::vector<uint8_t> completed = whole;
  std::fill(completed.end() - 10, completed.end(), 255);
  // In direction 0 the cut falls in the last row; in direction 4 the stored lines are columns, so
  // it falls in a column instead.
  for (uint8_t byScan : {0, 4}) {
    std::vector<uint8_t> cutFile = cut;
    cutFile[1080] = byScan;
    completed[1080] = byScan;
    ASSERT_EQ(CtHostOpenMemory(host.get(), cutFile.data(), cutFile.size()), CTHOST_OK);
    const COLLECTED got = CollectImport(host.get(), CTHOST_IMPORT{});
    ASSERT_EQ(got.nCode, CTHOST_OK) << CtHostErrorMessage(host.get());
    // The int conversion prints a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(got.rows, DecodeCtRows(completed, 32)) << "scan " << int{byScan};
  }
}

}  // namespace
