// ctconv's batches: the output folder, naming, -v, header names that do not
// fit, and the lists, shards, manifests and resumed runs of archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/tools/test_images.h"

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t nStart = 0;
  for (size_t nAt; (nAt = text.find('\n', nStart)) != std::string::npos; nStart = nAt + 1) {
    lines.push_back(text.substr(nStart, nAt - nStart));
  }
  return lines;
}

std::string TextOf(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> SortedLines(const std::string& path) {
  std::vector<std::string> lines = LinesOf(TextOf(path));
  std::sort(lines.begin(), lines.end());
  return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file below the folder, by its path from there, with its bytes.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  const std::filesystem::path base(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(base).generic_string()] = ReadBytes(entry.path().string());
    }
  }
  return files;
}

// A few inputs of the kinds a batch meets: an input that fails, CT files
// with spaces in their names. Its list of names into *pNames.
void MakeArchive(const SCRATCHDIR& dir, std::vector<std::string>* pNames) {
  std::filesystem::create_directories(std::filesystem::path(dir.Path("in")));
  WriteBytes(dir.Path("in/bad.ct"), std::vector<uint8_t>(100, 'x'));
  pNames->push_back(dir.Path("in/bad.ct"));
  const std::vector<uint8_t> chart = ReadBytes(SamplePath("chart.ct"));
  const std::vector<uint8_t> wedge = ReadBytes(SamplePath("wedge.ct"));
  for (int i = 0; i < 10; ++i) {
    const std::string name = dir.Path("in/scan " + std::to_string(i) + ".ct");
    WriteBytes(name, i % 2 == 0 ? chart : wedge);
    pNames->push_back(name);
  }
}

void WriteList(const std::string& path, const std::vector<std::string>& names, char cEnd) {
  std::vector<uint8_t> bytes;
  for (const std::string& name : names) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(static_cast<uint8_t>(cEnd));
  }
  WriteBytes(path, bytes);
}

TEST(CtconvBatch, OutputFolderIsMadeAndEachFileDescribed) {
  SCRATCHDIR dir;
  const std::string out = dir.Path("new/deeper");
  const RUNRESULT run = RunCtconv({"-v", "-j", "1", "-o", out, SamplePath("chart.ct"), SamplePath("wedge.ct")});
  ASSERT_EQ(run.nExitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "ctconv: made the output folder " + out + "\n" +
                         "ctconv: " + SamplePath("chart.ct") + ": read CT, 45 x 30 CMYK; wrote " + out +
                         "/chart.tif (TIFF, 45 x 30 CMYK, lzw)\n" +
                         "ctconv: " + SamplePath("wedge.ct") + ": read CT, 51 x 16 grey; wrote " + out +
                         "/wedge.tif (TIFF, 51 x 16 grey, lzw)\n");

  // Back to CT from an existing folder: nothing said about the folder.
  const RUNRESULT back = RunCtconv({"-v", "-o", out, out + "/chart.tif"});
  ASSERT_EQ(back.nExitStatus, 0) << back.err;
  EXPECT_EQ(back.err, "ctconv: " + out + "/chart.tif: read TIFF, 45 x 30 CMYK; wrote " + out +
                          "/chart.ct (CT, 45 x 30 CMYK, name \"chart\")\n");

  // A file where the folder should be: one line, nothing converted.
  WriteBytes(dir.Path("file"), {1});
  const RUNRESULT blocked = RunCtconv({"-o", dir.Path("file"), SamplePath("chart.ct")});
  EXPECT_EQ(blocked.nExitStatus, 1);
  EXPECT_EQ(blocked.err, "ctconv: " + dir.Path("file") + ": cannot make the output folder: Not a directory\n");
}

// a.png and a.tif of one folder: refused with what keeps them apart, then
// both converted with --keep-ext; a clash of many is named by its first few.
TEST(CtconvBatch, ClashesAreNamedShortlyAndKeepExtSeparatesThem) {
  SCRATCHDIR in;
  PIXELS grey;
  grey.nWidth = 2;
  grey.nHeight = 1;
  grey.nChannels = 1;
  grey.samples = {10, 20};
  WritePngPixels(in.Path("a.png"), grey, 8, false);
  WriteTiffPixels(in.Path("a.tif"), grey);
  SCRATCHDIR out;
  const RUNRESULT clash = RunCtconv({"-o", out.Path(), in.Path("a.png"), in.Path("a.tif")});
  EXPECT_EQ(clash.nExitStatus, 2);
  EXPECT_EQ(clash.err, "ctconv: " + in.Path("a.png") + " and " + in.Path("a.tif") + " would both write " +
                           out.Path("a.ct") + " (--keep-ext keeps their extensions in the outputs' names)\n" +
                           "try 'ctconv --help'\n");
  const RUNRESULT kept = RunCtconv({"--keep-ext", "-o", out.Path(), in.Path("a.png"), in.Path("a.tif")});
  ASSERT_EQ(kept.nExitStatus, 0) << kept.err;
  EXPECT_EQ(DecodeCt(ReadBytes(out.Path("a.png.ct"))).samples, grey.samples);
  EXPECT_EQ(DecodeCt(ReadBytes(out.Path("a.tif.ct"))).samples, grey.samples);

  // Six inputs on one output, and five clashes (in the order of their outputs):
  // a few named, the rest counted.
  std::vector<std::string> many = {"-o", out.Path()};
  for (int i = 0; i < 6; ++i) many.push_back(in.Path("d" + std::to_string(i) + "/x.ct"));
  for (int i = 0; i < 4; ++i) {
    many.push_back(in.Path("p/y" + std::to_string(i) + ".png"));
    many.push_back(in.Path("p/y" + std::to_string(i) + ".tif"));
  }
  const RUNRESULT crowd = RunCtconv(many);
  EXPECT_EQ(crowd.nExitStatus, 2);
  const std::string first = crowd.err.substr(0, crowd.err.find('\n'));
  EXPECT_EQ(first, "ctconv: " + in.Path("d0/x.ct") + ", " + in.Path("d1/x.ct") + ", " + in.Path("d2/x.ct") +
                       " and 3 more would all write " + out.Path("x.tif") + "; " + in.Path("p/y0.png") + " and " +
                       in.Path("p/y0.tif") + " would both write " + out.Path("y0.ct") + "; " + in.Path("p/y1.png") +
                       " and " + in.Path("p/y1.tif") + " would both write " + out.Path("y1.ct") +
                       "; and 2 more clashes (--keep-paths keeps their folders apart below " + out.Path() + ")");
}

// The header holds 80 bytes of name: --name is warned of once for the run,
// a long output name once per file; the header keeps the first 80.
TEST(CtconvBatch, NamesTheHeaderCannotHoldAreWarnedOf) {
  SCRATCHDIR dir;
  PIXELS grey;
  grey.nWidth = 1;
  grey.nHeight = 1;
  grey.nChannels = 1;
  grey.samples = {128};
  const std::string stem80(80, 's'), stem90(90, 'l');
  WriteTiffPixels(dir.Path(stem80 + ".tif"), grey);
  WriteTiffPixels(dir.Path(stem90 + ".tif"), grey);
  SCRATCHDIR out;
  const RUNRESULT derived = RunCtconv({"-o", out.Path(), dir.Path(stem80 + ".tif"), dir.Path(stem90 + ".tif")});
  ASSERT_EQ(derived.nExitStatus, 0) << derived.err;
  EXPECT_EQ(derived.err, "ctconv: warning: " + out.Path(stem90 + ".ct") + ": the name \"" + stem90 +
                             "\" takes 90 bytes, and the header keeps the first 80 (whole characters)\n");
  EXPECT_EQ(CtName(ReadBytes(out.Path(stem80 + ".ct"))), stem80);
  EXPECT_EQ(CtName(ReadBytes(out.Path(stem90 + ".ct"))), stem90.substr(0, 80));

  const std::string name81(81, 'n');
  const RUNRESULT given = RunCtconv({"--force", "--name", name81, "-o", out.Path(), dir.Path(stem80 + ".tif"),
                                     dir.Path(stem90 + ".tif")});
  ASSERT_EQ(given.nExitStatus, 0) << given.err;
  EXPECT_EQ(given.err, "ctconv: warning: --name \"" + name81 +
                           "\" takes 81 bytes, and the header keeps the first 80 (whole characters)\n");
  EXPECT_EQ(RunCtconv({"-q", "--force", "--name", name81, "-o", out.Path(), dir.Path(stem80 + ".tif")}).err, "");
}

// One list, --files-from (newline or NUL), split into three shards run as
// separate processes: together exactly the outputs and manifest lines of one
// run of the whole list.
TEST(CtconvBatch, ShardsOfOneListMakeOneRun) {
  SCRATCHDIR dir;
  std::vector<std::string> names;
  MakeArchive(dir, &names);
#ifndef _WIN32
  // A name holding a newline needs the NUL-separated list.
  WriteBytes(dir.Path("in/two\nlines.ct"), ReadBytes(SamplePath("wedge.ct")));
  names.push_back(dir.Path("in/two\nlines.ct"));
#endif
  WriteList(dir.Path("list0"), names, '\0');
  const std::string out = dir.Path("out");
  const RUNRESULT whole = RunCtconv({"-q", "-o", out, "--files-from", dir.Path("list0"), "-0", "--manifest",
                                     dir.Path("whole.jsonl")});
  EXPECT_EQ(whole.nExitStatus, 1);  // bad.ct
  EXPECT_EQ(LinesOf(whole.err).size(), 1u) << whole.err;
  const auto wholeTree = Tree(out);
  EXPECT_EQ(wholeTree.size(), names.size() - 1);
  const std::vector<std::string> wholeLines = SortedLines(dir.Path("whole.jsonl"));
  ASSERT_EQ(wholeLines.size(), names.size());
  for (const std::string& line : wholeLines) {
    EXPECT_TRUE(Has(line, "bad.ct") ? Has(line, "\"status\":\"failed\",\"outputs\":[],\"error\":\"") &&
                                          Has(line, "not a CT file")
                                    : Has(line, "\"status\":\"ok\",\"outputs\":[{\"path\":\"") &&
                                          Has(line, "\"sha256\":\""))
        << line;
  }
  // sha256sum's digest of the chart's TIFF, so a script can check outputs without ctconv.
  const std::vector<uint8_t> chartTiff = wholeTree.at("scan 0.tif");
  EXPECT_TRUE(Has(TextOf(dir.Path("whole.jsonl")), "\"bytes\":" + std::to_string(chartTiff.size()) + ","));

  std::filesystem::remove_all(std::filesystem::path(out));
  std::vector<std::string> shardLines;
  for (int nShard = 1; nShard <= 3; ++nShard) {
    const std::string manifest = dir.Path("shard" + std::to_string(nShard) + ".jsonl");
    RunCtconv({"-q", "-o", out, "--files-from", dir.Path("list0"), "-0", "--shard", std::to_string(nShard) + "/3",
               "--manifest", manifest});
    const std::vector<std::string> lines = SortedLines(manifest);
    EXPECT_LT(lines.size(), names.size()) << "shard " << nShard << " took every input";
    shardLines.insert(shardLines.end(), lines.begin(), lines.end());
  }
  std::sort(shardLines.begin(), shardLines.end());
  EXPECT_EQ(shardLines, wholeLines);
  EXPECT_TRUE(Tree(out) == wholeTree);

  // The newline list names the same files (but the one with a newline).
  std::filesystem::remove_all(std::filesystem::path(out));
  std::vector<std::string> plain(names.begin(), names.begin() + 11);
  WriteList(dir.Path("list"), plain, '\n');
  RunCtconv({"-q", "-o", out, "--files-from", dir.Path("list"), "--manifest", dir.Path("plain.jsonl")});
  EXPECT_EQ(Tree(out).size(), 10u);
  EXPECT_EQ(SortedLines(dir.Path("plain.jsonl")).size(), 11u);
}

// A run cut short (outputs missing or changed, the manifest's last line cut
// by the kill) and resumed: what is done is skipped, the rest done again, and
// the result is that of one whole run.
TEST(CtconvBatch, ResumeRedoesWhatIsNotDone) {
  SCRATCHDIR dir;
  std::vector<std::string> names;
  MakeArchive(dir, &names);
  WriteList(dir.Path("list"), names, '\n');
  const std::string out = dir.Path("out");
  const std::string manifest = dir.Path("m.jsonl");
  // One at a time, so the manifest's last line is the last input's.
  const std::vector<std::string> args = {"-q", "-j", "1", "-o", out, "--files-from", dir.Path("list"),
                                         "--manifest", manifest};
  RunCtconv(args);
  const auto wholeTree = Tree(out);
  const std::vector<std::string> wholeLines = SortedLines(manifest);

  // Again without --resume: the manifest is not replaced unasked.
  std::vector<std::string> again = args;
  const RUNRESULT refused = RunCtconv(again);
  EXPECT_EQ(refused.nExitStatus, 1);
  EXPECT_EQ(refused.err, "ctconv: --manifest " + manifest +
                             " exists (--resume continues its run, --force starts it anew)\n");

  // Damage: one output gone, one changed, the last line cut in the middle.
  std::filesystem::remove(std::filesystem::path(out + "/scan 1.tif"));
  std::vector<uint8_t> changed = ReadBytes(out + "/scan 2.tif");
  changed.back() ^= 1;
  WriteBytes(out + "/scan 2.tif", changed);
  // And a later line for scan 3 saying it failed: an input's last line counts.
  std::string text = TextOf(manifest);
  std::string scan3;
  for (char c : dir.Path("in/scan 3.ct")) scan3 += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string failed3 = "{\"input\":\"" + scan3 + "\",\"status\":\"failed\",\"outputs\":[],\"error\":\"x\"}\n";
  text.insert(0, failed3);  // earlier: overruled by its later ok line
  text.resize(text.size() - 20);
  text.insert(text.rfind('\n') + 1, failed3);
  WriteBytes(manifest, std::vector<uint8_t>(text.begin(), text.end()));

  std::vector<std::string> resume = args;
  resume[0] = "-v";
  resume.push_back("--resume");
  const RUNRESULT resumed = RunCtconv(resume);
  EXPECT_EQ(resumed.nExitStatus, 1);  // bad.ct fails again
  const std::vector<std::string> lines = LinesOf(resumed.err);
  const auto Count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return Has(line, part); });
  };
  // All but scan 1, scan 2, scan 3, scan 9 (its line cut) and bad.ct.
  EXPECT_EQ(Count("intact (--resume)"), static_cast<long>(names.size()) - 5) << resumed.err;
  EXPECT_EQ(Count(": read CT"), 4) << resumed.err;
  EXPECT_EQ(SortedLines(manifest), wholeLines);
  EXPECT_TRUE(Tree(out) == wholeTree);

  // Resumed when all is done: nothing to do but the failed input.
  const RUNRESULT done = RunCtconv(resume);
  EXPECT_EQ(LinesOf(done.err).size(), names.size());
  EXPECT_EQ(SortedLines(manifest), wholeLines);

  // A line that is no record of ctconv's: refused, the manifest left as it is.
  std::string other = TextOf(manifest);
  other.insert(other.find('\n') + 1, "{\"input\":\"a\"}\n");
  WriteBytes(manifest, std::vector<uint8_t>(other.begin(), other.end()));
  const RUNRESULT foreign = RunCtconv(resume);
  EXPECT_EQ(foreign.nExitStatus, 1);
  EXPECT_EQ(foreign.err, "ctconv: --manifest " + manifest + ": line 2 is not a record of ctconv's\n");
  EXPECT_EQ(TextOf(manifest), other);
}

}  // namespace
