// ctconv info in its three styles, and the header field at fault named in
// every failure a header causes.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/test_images.h"

namespace {

// Lines without their ends ("\r\n" too: a Windows program's text straight from a file).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t nStart = 0;
  // Text after the last newline is dropped: "a\r\nb\nc" gives "a" and "b". Output whose final line
  // lacks its newline therefore comes out one line short, which the line counts below notice.
  for (size_t nEnd; (nEnd = text.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1) {
    lines.push_back(text.substr(nStart, nEnd - nStart));
    // The emptiness test must come first, because back() on an empty string is undefined and a
    // blank line is stored as one.
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
  }
  return lines;
}

// A path as a JSON string spells it (Windows paths hold backslashes).
std::string JsonPath(const std::string& path) {
  std::string quoted;
  // Both arms are std::string so that the conditional has a single type. Backslashes alone are
  // doubled, so a path holding a quote or a control character would not match proper JSON.
  for (char c : path) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return quoted;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The physical size along the image's axes, also for a file stored by
// columns; resolution per inch and per centimetre, never per 1000 m.
TEST(CtconvInfo, TextSizesAlongTheImage) {
  const RUNRESULT run = RunCtconv({"info", SamplePath("chart-transposed.ct"), SamplePath("chart.ct")});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // 45 pixels at 72 per inch are 45 / 72 * 25.4 = 15.875 mm, and 30 are 10.5833 mm. The transposed
  // file stores 45 lines of 30 pixels, so sizes printed as stored would swap there and the count
  // would be 1, not 2.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  physical size: 15.875 mm wide, 10.5833 mm high"), 2) << run.out;
  EXPECT_TRUE(Has(run.out, "  resolution:    72 x 72 pixels per inch (28.3465 x 28.3465 per centimetre)\n")) << run.out;
  EXPECT_FALSE(Has(run.out, "1000 m")) << run.out;
}

TEST(CtconvInfo, ShortIsOneLineAFile) {
  SCRATCHDIR dir;
  std::vector<uint8_t> cut = ReadBytes(SamplePath("chart.ct"));
  // The whole chart takes 2048 + 30 * 184 = 7568 bytes. Cutting at 5000 keeps the header and 16
  // full lines, so info can still describe the image.
  cut.resize(5000);
  WriteBytes(dir.Path("cut.ct"), cut);
  const RUNRESULT run = RunCtconv({"info", "--short", SamplePath("chart-transposed.ct"), SamplePath("wedge.ct"),
                                   dir.Path("cut.ct")});
  // One short file fails the whole run, yet all three files still get their line on standard
  // output.
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_EQ(run.out, SamplePath("chart-transposed.ct") +
                         ": 45 x 30 CMYK, 72 ppi, 15.875 x 10.5833 mm, by columns (scan 4), \"chart-transposed\"\n" +
                         SamplePath("wedge.ct") + ": 51 x 16 grey, 72 ppi, 17.9917 x 5.64444 mm, \"wedge\"\n" +
                         dir.Path("cut.ct") +
                         ": 45 x 30 CMYK, 72 ppi, 15.875 x 10.5833 mm, \"chart\", cut short: 5000 of 7568 bytes\n");
  EXPECT_EQ(run.err, "ctconv: " + dir.Path("cut.ct") + ": the file holds 5000 bytes, but its header and stored lines take 7568\n");
}

// One object a line, every file one line, failures too (with "error").
TEST(CtconvInfo, JsonIsOneObjectALine) {
  SCRATCHDIR dir;
  WriteBytes(dir.Path("note.ct"), std::vector<uint8_t>(3000, 'x'));
  std::vector<uint8_t> named = ReadBytes(SamplePath("wedge.ct"));
  const std::string name = "Gr\xC3\xBC\xC3\x9F" "e \"7\" \xE9";  // UTF-8, a quote, a Latin-1 byte
  std::copy(name.begin(), name.end(), named.begin());
  // Bytes that are not UTF-8, in the header and in the file's name, come back
  // as \udc80 + byte, so a reader gets the name that opens the file.
#ifdef _WIN32
  const std::string namedFile = "named.ct", namedJson = "named.ct";  // names there are UTF-16
#else
  const std::string namedFile = "named\xFF.ct", namedJson = "named\\udcff.ct";
#endif
  WriteBytes(dir.Path(namedFile), named);
  const RUNRESULT run = RunCtconvPiped({"info", "--json", SamplePath("chart-transposed.ct"), dir.Path("note.ct"),
                                        dir.Path(namedFile), "-"},
                                       SamplePath("wedge.ct"), dir.Path("out.json"));
  EXPECT_EQ(run.nExitStatus, 1);
  const std::string notCt = "the file-type mark at byte 80 is \"xx\", not \"CT\": not a CT file";
  EXPECT_EQ(run.err, "ctconv: " + dir.Path("note.ct") + ": " + notCt + "\n");
  const std::vector<uint8_t> bytes = ReadBytes(dir.Path("out.json"));
  const std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
  for (const char* pszMember :
       {"\"name\":\"chart-transposed\"", "\"width\":45", "\"height\":30", "\"bits_per_pixel\":32", "\"separations\":4",
        "\"separation_mask\":15", "\"inks\":[\"cyan\",\"magenta\",\"yellow\",\"black\"]", "\"scan_direction\":4",
        "\"lines\":45", "\"pixels_per_line\":30", "\"units_byte\":0", "\"units\":\"mm\"",
        "\"height_field\":\"+.15875000E+02\"", "\"width_field\":\"+.10583333E+02\"", "\"physical_width\":15.875,",
        "\"physical_height\":10.583333,", "\"x_ppi\":72,", "\"y_ppi\":72,", "\"x_ppcm\":28.34645669,",
        "\"y_ppcm\":28.34645669,", "\"compression\":\"Uncompressed\"", "\"file_bytes\":7448,",
        "\"expected_bytes\":7448,", "\"complete\":true}"}) {
    EXPECT_TRUE(Has(lines[0], pszMember)) << pszMember << " in " << lines[0];
  }
  EXPECT_EQ(lines[0].rfind("{\"file\":\"" + JsonPath(SamplePath("chart-transposed.ct")) + "\",", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "{\"file\":\"" + JsonPath(dir.Path("note.ct")) +
                          "\",\"error\":\"the file-type mark at byte 80 is \\\"xx\\\", not \\\"CT\\\": not a CT file\"}");
  EXPECT_TRUE(Has(lines[2], "\"name\":\"Gr\xC3\xBC\xC3\x9F" "e \\\"7\\\" \\udce9\",")) << lines[2];
  EXPECT_EQ(lines[2].rfind("{\"file\":\"" + JsonPath(dir.Path("")) + namedJson + "\",", 0), 0u) << lines[2];
  EXPECT_TRUE(Has(lines[3], "{\"file\":\"-\",\"name\":\"wedge\",")) << lines[3];
}

// A header the library refuses: its sentence names the field and the value,
// for a conversion and for info alike.
TEST(CtconvInfo, HeaderFaultsNameTheFieldAndValue) {
  struct FAULT {
    size_t nOffset;
    uint8_t byValue;
    const char* pszReason;
  };
  // Each row changes one byte of a good file with 4 separations and mask 15. Count 5 and mask 31
  // also disagree with the other field, so their rows pin that the range is reported ahead of the
  // mismatch.
  const FAULT faults[] = {
      {1080, 9, "the scan direction 9 is not one of 0 to 7"},
      {1024, 2, "the units byte 2 is neither 0 (millimetres) nor 1 (inches)"},
      {1025, 5, "the separation count 5 is more than 4"},
      {1025, 2, "the separation count 2 does not match the mask's 4 bits"},
      {1027, 31, "the separation mask 31 has bits beyond the four separations (1 to 15)"},
  };
  SCRATCHDIR dir;
  for (const FAULT& fault : faults) {
    // Read afresh for each row, so that an earlier fault cannot be the one reported.
    std::vector<uint8_t> file = ReadBytes(SamplePath("chart.ct"));
    file[fault.nOffset] = fault.byValue;
    WriteBytes(dir.Path("bad.ct"), file);
    const std::string line = "ctconv: " + dir.Path("bad.ct") + ": " + fault.pszReason + "\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{dir.Path("bad.ct"), dir.Path("out.png")},
                                                 std::vector<std::string>{"info", dir.Path("bad.ct")}}) {
      const RUNRESULT run = RunCtconv(args);
      EXPECT_EQ(run.nExitStatus, 1) << fault.pszReason;
      EXPECT_EQ(run.err, line);
      EXPECT_EQ(run.out, "");
    }
  }
  // A refused conversion must leave no out.png behind, not even an empty one; bad.ct is
  // overwritten in each round and stays the single entry.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bad.ct"});
}

}  // namespace
