// ctconv's command line: usage errors, options refused where they do not
// apply, outputs named apart in a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/tools/test_images.h"

namespace {

// Goes through u8string because a path made from a plain std::string is read in the platform's
// narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Sorted so that a comparison with a written-out list does not depend on the order in which the
// entries come back.
std::vector<std::string> SortedEntries(const SCRATCHDIR& dir) {
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Each a bad command line: exit 2, the reason and a pointer to --help, no file written.
TEST(CtconvCommandLine, UsageErrorsAreOneLineAndAPointerToHelp) {
  SCRATCHDIR dir;
  const std::string chart = SamplePath("chart.ct");
  const std::string png = dir.Path("a.png");
  const std::string ct = dir.Path("a.ct");
  WriteBytes(png, {});  // never read: every line below fails before any work
  // The reason is the text expected right after "ctconv: ". It may stop early, as in the second
  // --threads row, which leaves out the end of the message.
  struct USAGECASE {
    std::vector<std::string> args;
    std::string reason;
  };
  // Some rows pin down how arguments are taken apart: -qz is read as -q and -z, so the message
  // names -z alone, and --s is refused as a prefix shared by four long options. Where an option
  // does not fit, a single conversion is named as "input -> output", while a batch with no fitting
  // conversion ends in "which no conversion here does".
  const USAGECASE cases[] = {
      {{"--bogus", chart, png}, "unknown option --bogus"},
      {{"-x", chart, png}, "unknown option -x"},
      {{"-qz", chart, png}, "unknown option -z"},
      {{"--s", "2x2", chart, png}, "option --s is ambiguous (--scale, --scale-filter, --short, --shard)"},
      {{"--force=yes", chart, png}, "option --force takes no value"},
      {{chart, png, "--region"}, "option --region needs a value"},
      {{chart, "-o"}, "option -o needs a value"},
      {{"--depth", "16", chart, png}, "--depth wants 8, 24 or 32, got '16'"},
      {{"--to", "bmp", "-o", dir.Path(), chart}, "--to wants ct, tif, png, ppm, pgm, pnm or pam, got 'bmp'"},
      {{chart}, "give an input and an output, or -o DIR and the inputs"},
      {{chart, png, ct}, "give one input and one output, or -o DIR and the inputs"},
      {{"--scale", "2x2", png, ct}, "--scale applies only when reading a CT file, not to " + png + " -> " + ct},
      {{"--region", "0,0,1,1", "-o", dir.Path(), png, dir.Path("b.tif")},
       "--region applies only when reading a CT file, which no conversion here does"},
      {{"--compress", "zstd", chart, png}, "--compress applies only when writing TIFF, not to " + chart + " -> " + png},
      {{"--threads", "2", chart, dir.Path("a.pam")},
       "--threads applies only when writing PNG, a CT file, or TIFF compressed (not --compress none), not to " + chart +
           " -> " + dir.Path("a.pam")},
      {{"--threads", "2", "--compress", "none", chart, dir.Path("a.tif")},
       "--threads applies only when writing PNG, a CT file, or TIFF compressed"},
      {{"--name", "x", chart, png}, "--name applies only when writing a CT file, not to " + chart + " -> " + png},
      {{"--to", "png", chart, png}, "--to applies only with -o DIR or to standard output (-)"},
      {{"--json", chart, png}, "--json applies only to info"},
      {{"-j", "2", chart, png}, "-j applies only with -o DIR"},
      {{"--keep-paths", chart, png}, "--keep-paths applies only with -o DIR"},
      {{"info", "--force", chart}, "--force does not apply to info"},
      {{"info", "-o", dir.Path(), chart}, "-o does not apply to info"},
      {{"info", "--json", "--short", chart}, "--json and --short cannot be combined"},
      {{"info"}, "info needs at least one file"},
      {{chart, "-"}, "standard output (-) needs --to FORMAT"},
      {{"--force", "--to", "png", chart, "-"},
       "--force applies only when writing to a file (standard output replaces nothing), not to " + chart + " -> -"},
      {{"-o", dir.Path(), "-"}, "standard input (-) has no name to write into -o DIR"},
      {{"--to", "ct", "-o", dir.Path(), chart}, "--to ct cannot be used with -o"},
      {{"--keep-paths", "-o", dir.Path(), "../x.ct"}, "--keep-paths cannot place ../x.ct below " + dir.Path()},
      {{"--level", "5", "-o", dir.Path(), chart, SamplePath("wedge.ct")},
       "--level applies only when writing PNG, or TIFF with --compress deflate or zstd, which no conversion here does"},
      {{"-0", "-o", dir.Path(), chart}, "-0 applies only with --files-from"},
      {{"--resume", "-o", dir.Path(), chart}, "--resume needs --manifest FILE"},
      {{"--manifest", "m", chart, png}, "--manifest applies only with -o DIR"},
      {{"--shard", "0/2", "-o", dir.Path(), chart}, "--shard wants K/N with 1 <= K <= N, got '0/2'"},
      {{"--shard", "3/2", "-o", dir.Path(), chart}, "--shard wants K/N with 1 <= K <= N, got '3/2'"},
      {{"--shard", "2", "-o", dir.Path(), chart}, "--shard wants K/N with 1 <= K <= N, got '2'"},
  };
  for (const USAGECASE& c : cases) {
    const RUNRESULT run = RunCtconv(c.args);
    EXPECT_EQ(run.nExitStatus, 2) << c.reason;
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix.
    EXPECT_EQ(run.err.rfind("ctconv: " + c.reason, 0), 0u) << run.err;
    // Exactly two line ends: one for the reason and one for the pointer to --help. A reason that
    // spilled over several lines would fail here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_NE(run.err.find("\ntry 'ctconv --help'\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // The rows share one folder, so a single look at the end covers them all: the empty a.png made
  // above must still be its sole entry.
  EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"a.png"});
}

// Help is a success and goes to standard output, unlike the pointer in a usage error. The quiet
// option has to work before the command word, after the operands and in its long form.
TEST(CtconvCommandLine, HelpAndQuietAnywhere) {
  const RUNRESULT help = RunCtconv({"--help"});
  EXPECT_EQ(help.nExitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: ctconv", 0), 0u) << help.out;
  SCRATCHDIR dir;
  const std::string chart = SamplePath("chart.ct");
  const std::vector<std::vector<std::string>> commands = {
      {"-q", "info", chart}, {"info", chart, "-q"}, {chart, dir.Path("a.png"), "-q"}, {"--quiet", "-o", dir.Path(), chart},
  };
  for (const std::vector<std::string>& args : commands) {
    const RUNRESULT run = RunCtconv(args);
    EXPECT_EQ(run.nExitStatus, 0) << args[0] << ": " << run.err;
    EXPECT_EQ(run.err, "");
  }
  // The info runs leave nothing behind. The a.png comes from the third command and chart.tif from
  // the fourth, where -o without --to turns a CT file into TIFF.
  EXPECT_EQ(SortedEntries(dir), (std::vector<std::string>{"a.png", "chart.tif"}));
}

// The files below a folder, as paths relative to it with "/" between parts.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  const std::filesystem::path root = Utf8Path(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // generic_string writes "/" on Windows as well, so the callers can compare against one
    // spelling.
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The length is compared first because the subtraction is unsigned: for a text shorter than the
// ending it would wrap round, and compare would throw. An empty text therefore simply gives false,
// which the pipe test relies on for rows without a written file.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Inputs of one name in different folders: refused together before any work,
// --force or not, or kept apart with --keep-paths.
TEST(CtconvCommandLine, InputsSharingAnOutputAreFoundBeforeAnyWork) {
  SCRATCHDIR in;
  std::filesystem::create_directories(Utf8Path(in.Path("x")));
  std::filesystem::create_directories(Utf8Path(in.Path("y")));
  const std::string x = in.Path("x/img.ct");
  const std::string y = in.Path("y/img.ct");
  WriteBytes(x, ReadBytes(SamplePath("chart.ct")));
  WriteBytes(y, ReadBytes(SamplePath("wedge.ct")));
  SCRATCHDIR out;
  // The second pass adds --force and must end the same way: leave to replace existing files does
  // not settle which of two inputs should own img.tif.
  for (bool bForce : {false, true}) {
    std::vector<std::string> args = {"-q", "-o", out.Path(), x, y};
    if (bForce) args.insert(args.begin(), "--force");
    const RUNRESULT run = RunCtconv(args);
    EXPECT_EQ(run.nExitStatus, 2);
    EXPECT_EQ(run.err, "ctconv: " + x + " and " + y + " would both write " + out.Path("img.tif") +
                           " (--keep-paths keeps their folders apart below " + out.Path() + ")\ntry 'ctconv --help'\n");
    // Checked after both passes, so neither input was converted before the clash was noticed.
    EXPECT_EQ(out.Entries(), std::vector<std::string>{});
  }

  const RUNRESULT run = RunCtconv({"-q", "--keep-paths", "-o", out.Path(), x, y});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  const std::vector<std::string> files = FilesBelow(out.Path());
  // An assertion that stops the test, since the next lines index both elements.
  ASSERT_EQ(files.size(), 2u);
  // What comes before x and y depends on where the scratch folder lies, so just the endings are
  // compared. The paths differ first at x and y, which makes the sorted order certain.
  EXPECT_TRUE(EndsWith(files[0], "/x/img.tif") && EndsWith(files[1], "/y/img.tif")) << files[0] << ", " << files[1];
  // The widths tell the pictures apart: 45 is the chart written to x and 51 the wedge written to
  // y, so neither output holds the other's picture.
  EXPECT_EQ(ReadTiffPixels(out.Path(files[0])).nWidth, 45);
  EXPECT_EQ(ReadTiffPixels(out.Path(files[1])).nWidth, 51);

  // An output that is another input, twice in one line.
  const RUNRESULT both = RunCtconv({"--force", "-o", in.Path(), in.Path("a.ct"), in.Path("a.tif")});
  // Neither a.ct nor a.tif was created in this folder, so the refusal must come from comparing
  // names before any input is opened. --force does not lift it.
  EXPECT_EQ(both.nExitStatus, 2);
  EXPECT_EQ(both.err.rfind("ctconv: " + in.Path("a.ct") + ", the output of " + in.Path("a.tif") + ", is an input too; " +
                               in.Path("a.tif") + ", the output of " + in.Path("a.ct") + ", is an input too\n", 0),
            0u)
      << both.err;
}

// Names that only meet at run time, a page of a TIFF and a file named like
// it: the later one fails and the first output stands.
TEST(CtconvCommandLine, AnOutputIsNeverWrittenTwiceInOneRun) {
  SCRATCHDIR in;
  TIFFPAGE page;
  page.nWidth = 3;
  page.nHeight = 2;
  page.samples = {0, 50, 100, 150, 200, 250};
  // The same six samples laid out 2 x 3 instead of 3 x 2, so that the width alone shows which page
  // an output came from.
  TIFFPAGE wide = page;
  wide.nWidth = 2;
  wide.nHeight = 3;
  // The two pages become a-0.ct and a-1.ct, and a-1.tif converts to a-1.ct as well. The names of
  // the inputs do not reveal this; it takes the page count of a.tif.
  WriteTiffPages(in.Path("a.tif"), {page, wide});
  WriteTiffPages(in.Path("a-1.tif"), {page});
  SCRATCHDIR out;
  // With -j 1 the inputs run in the order given, so a.tif claims a-1.ct first and a-1.tif is
  // certain to be the one that fails. --force is given to show that it covers files from before
  // the run, not outputs of the run itself.
  const RUNRESULT run = RunCtconv({"-q", "-j", "1", "--force", "-o", out.Path(), in.Path("a.tif"), in.Path("a-1.tif")});
  // Status 1 marks a failure while converting, in contrast to the 2 given for clashes seen on the
  // command line.
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_EQ(run.err, "ctconv: " + out.Path("a-1.ct") + ": another input of this run writes this output\n");
  EXPECT_EQ(SortedEntries(out), (std::vector<std::string>{"a-0.ct", "a-1.ct"}));
  // A width of 2 is the second page of a.tif. If a-1.tif had replaced it, the width would be 3.
  EXPECT_EQ(DecodeCt(ReadBytes(out.Path("a-1.ct"))).nWidth, 2);
}

// "-" for standard input and output through pipes: the same bytes as files
// give, whatever the format, TIFF inputs too (ctconv holds the pipe in a
// temporary file); the header name is the input's stem, none from a pipe.
TEST(CtconvCommandLine, StandardInputAndOutputThroughPipes) {
  // First makes reference files by plain file-to-file runs, then repeats the conversions through
  // pipes and compares bytes. The references must be complete before the table runs, as several
  // also serve as its inputs.
  SCRATCHDIR dir;
  const std::string chart = SamplePath("chart.ct");
  const std::string wedge = SamplePath("wedge.ct");
  // The part before the dot picks the sample: chart.png is made from chart.ct and wedge.pgm from
  // wedge.ct.
  for (const char* pszName : {"chart.png", "chart.pam", "chart.ppm", "chart.tif", "wedge.pgm"}) {
    const std::string name = pszName;
    ASSERT_EQ(RunCtconv({SamplePath(name.substr(0, name.find('.')) + ".ct"), dir.Path(name)}).nExitStatus, 0) << name;
  }
  ASSERT_EQ(RunCtconv({dir.Path("chart.png"), dir.Path("chart.ct")}).nExitStatus, 0);
  ASSERT_EQ(RunCtconv({dir.Path("chart.tif"), dir.Path("chart-tif.ct")}).nExitStatus, 0);
  // The empty --name leaves the header without a name, matching what a CT file gets when both its
  // ends are pipes. With the stem "unnamed" in the header the byte comparison would fail.
  ASSERT_EQ(RunCtconv({"--name", "", dir.Path("wedge.pgm"), dir.Path("unnamed.ct")}).nExitStatus, 0);
  ASSERT_EQ(RunCtconv({SamplePath("chart-transposed.ct"), dir.Path("transposed.png")}).nExitStatus, 0);
  // One run and the file its result must equal. When written is empty the result is what was
  // caught from standard output; otherwise it is the named file.
  struct PIPECASE {
    std::vector<std::string> args;
    std::string input;     // fed to standard input; "" for none
    std::string expected;  // the file standard output must equal, or the file written
    std::string written;   // the file the run writes, when not standard output
  };
  // The transposed sample sent to a TIFF must match chart.tif, so reading by columns ends in the
  // same file as the upright chart. The row with chart.png and "-" has no --to and expects CT,
  // with the name "chart" taken from the input.
  const PIPECASE cases[] = {
      {{"--to", "png", chart, "-"}, "", dir.Path("chart.png"), ""},
      {{"--to", "pam", chart, "-"}, "", dir.Path("chart.pam"), ""},
      {{"--to", "ppm", chart, "-"}, "", dir.Path("chart.ppm"), ""},
      {{"--to", "pgm", wedge, "-"}, "", dir.Path("wedge.pgm"), ""},
      {{"--to", "png", "-", "-"}, chart, dir.Path("chart.png"), ""},
      {{"-", dir.Path("transposed.tif")}, SamplePath("chart-transposed.ct"), dir.Path("chart.tif"), dir.Path("transposed.tif")},
      {{"--to", "png", "-", "-"}, SamplePath("chart-transposed.ct"), dir.Path("transposed.png"), ""},
      {{dir.Path("chart.png"), "-"}, "", dir.Path("chart.ct"), ""},
      {{"--to", "ct", "-", "-"}, dir.Path("wedge.pgm"), dir.Path("unnamed.ct"), ""},
      {{"-", dir.Path("from-png.ct")}, dir.Path("chart.png"), dir.Path("chart.ct"), dir.Path("from-png.ct")},
      {{"-", dir.Path("from-tif.ct")}, dir.Path("chart.tif"), dir.Path("chart-tif.ct"), dir.Path("from-tif.ct")},
  };
  for (const PIPECASE& c : cases) {
    // Every row ends with its input and output, so the last two arguments make the label.
    const std::string label = c.args[c.args.size() - 2] + " -> " + c.args.back();
    const RUNRESULT run = RunCtconvPiped(c.args, c.input, dir.Path("piped"));
    ASSERT_EQ(run.nExitStatus, 0) << label << ": " << run.err;
    EXPECT_EQ(run.err, "") << label;
    const std::vector<uint8_t> got = ReadBytes(c.written.empty() ? dir.Path("piped") : c.written);
    std::vector<uint8_t> expected = ReadBytes(c.expected);
    // A CT file written under a name carries that name in its first 80 bytes, and from-png.ct and
    // chart.ct differ there. Taking those bytes from the result leaves everything from byte 80 on
    // to be compared.
    if (EndsWith(c.written, ".ct")) {
      // Named after the output, as the file converted directly is after its own.
      std::copy_n(got.begin(), 80, expected.begin());
    }
    // Two empty files would count as equal in the next check, so an empty result has to fail by
    // itself.
    EXPECT_FALSE(got.empty()) << label;
    // Compared as a plain truth value so that a failure prints the two sizes instead of both
    // files' bytes.
    EXPECT_TRUE(got == expected) << label << ": " << got.size() << " bytes, " << expected.size() << " expected";
  }
  // The comparison above passes over the name, so it is checked here: with input from a pipe and a
  // named output, the header takes the output's stem.
  EXPECT_EQ(CtName(ReadBytes(dir.Path("from-png.ct"))), "from-png");
}

TEST(CtconvCommandLine, PipesRefusedWhereTheFormatCannot) {
  SCRATCHDIR dir;
  TIFFPAGE page;
  page.nWidth = 2;
  page.nHeight = 1;
  page.samples = {0, 255};
  // Two pages, because one would fit on standard output; the refusal expected below rests on there
  // being more than one.
  WriteTiffPages(dir.Path("pages.tif"), {page, page});
  WriteBytes(dir.Path("note.txt"), {'h', 'i'});
  // Status 2 stands for a command that needs other arguments and comes with the pointer to --help;
  // status 1 stands for an input that cannot be converted and comes as a single line.
  struct REFUSAL {
    std::vector<std::string> args;
    std::string input;
    int nStatus;
    std::string err;
  };
  // The same TIFF fails in two ways. From a pipe to a pipe no file name hints at a format, so --to
  // is asked for; opened by name it gets as far as its pages, two of which cannot share one
  // stream. An empty input gets its own ending, "the file is empty", so that it differs from text
  // that is in no known format.
  const REFUSAL refusals[] = {
      {{"--to", "tif", SamplePath("chart.ct"), "-"}, "", 2,
       "ctconv: a TIFF cannot be written to standard output: libtiff seeks in the file it writes "
       "(name a file, or --to png, pam, ppm or pgm)\ntry 'ctconv --help'\n"},
      {{"-", "-"}, dir.Path("pages.tif"), 2, "ctconv: standard output (-) needs --to FORMAT for what is written there\n"
                                             "try 'ctconv --help'\n"},
      {{dir.Path("pages.tif"), "-"}, "", 1,
       "ctconv: " + dir.Path("pages.tif") + ": no such page: its 2 pages cannot all go to standard output; give --page N\n"},
      {{"-", dir.Path("out.ct")}, dir.Path("note.txt"), 1, "ctconv: standard input: not a CT, TIFF, PNG or PNM file\n"},
      {{"-", dir.Path("out.ct")}, "", 1, "ctconv: standard input: not a CT, TIFF, PNG or PNM file: the file is empty\n"},
  };
  for (const REFUSAL& refusal : refusals) {
    const RUNRESULT run = RunCtconvPiped(refusal.args, refusal.input, dir.Path("piped"));
    EXPECT_EQ(run.nExitStatus, refusal.nStatus) << refusal.err;
    EXPECT_EQ(run.err, refusal.err);
    // A refused run must send nothing at all to standard output, not even the start of a picture,
    // since the reader of a pipe could not take it back.
    EXPECT_EQ(ReadBytes(dir.Path("piped")).size(), 0u) << refusal.err;
  }
  std::vector<std::string> entries = SortedEntries(dir);
  // Two rows name out.ct as their output, and its absence shows that a refused input leaves no
  // empty or partial file. The piped entry is where standard output was caught.
  EXPECT_EQ(entries, (std::vector<std::string>{"note.txt", "pages.tif", "piped"}));
}

}  // namespace
