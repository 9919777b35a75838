// ctconv's failures: one line naming the file and the reason, exit status 1,
// and nothing left behind.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <zlib.h>

#include "tests/support/ct_builder.h"
#include "tests/tools/test_images.h"

namespace {

// Returns the first cb bytes, or the whole file when cb is larger, so a caller may ask for any
// length; zero gives an empty file.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t cb) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(std::min(cb, bytes.size())));
}

// One damaged CT file and the text its error must contain. The bytes come from a function that
// runs anew for each output format; its lambdas refer to the test's local vectors, which therefore
// have to outlive the table.
struct BADINPUTCASE {
  const char* pszLabel;
  std::function<std::vector<uint8_t>()> make;
  const char* pszReason;
};

TEST(CtconvFailures, BadInputsGiveOneLineAndLeaveNoOutput) {
  // The sample is a 45 x 30 image in four separations. Its 7568 bytes are the 2048 of the header
  // plus 5520, which is 30 x 4 x 46, so each stored line takes one byte more than its 45 pixels. A
  // changed sample needs new numbers in the reasons below.
  const std::vector<uint8_t> chart = ReadBytes(SamplePath("chart.ct"));
  const std::vector<uint8_t> transposed = ReadBytes(SamplePath("chart-transposed.ct"));
  std::vector<uint8_t> wrongCount = chart;
  wrongCount[1025] = 3;  // three separations, four mask bits
  std::vector<uint8_t> negative = chart;
  // Overwrites exactly the 12 characters of a decimal text field with -45. The count of 12 leaves
  // out the literal's terminating zero, which would otherwise spill into the byte at 1080.
  std::memcpy(&negative[1068], "-00000000045", 12);
  const BADINPUTCASE cases[] = {
      {"cut in the image data", [&] { return Cut(chart, chart.size() - 1); },
       "the file holds 7567 bytes, but its header and stored lines take 7568"},
      {"transposed, cut", [&] { return Cut(transposed, 4000); }, "the file holds 4000 bytes"},
      {"cut in the header", [&] { return Cut(chart, 1000); }, "the input holds 1000 bytes, fewer than the 2048 of a CT header"},
      {"text", [] { return std::vector<uint8_t>(5000, 'a'); }, "not a CT file"},
      {"empty", [] { return std::vector<uint8_t>(); }, "not a CT file"},
      {"separation count", [&] { return wrongCount; }, "the separation count 3 does not match the mask's 4 bits"},
      {"negative width", [&] { return negative; }, "not positive"},
  };
  for (const char* pszExtension : {"png", "tif", "pgm"}) {
    for (const BADINPUTCASE& c : cases) {
      ASSERT_STRNE(c.pszReason, "") << c.pszLabel;  // an empty reason is found in any message
      // A fresh folder for each case lets the check of its entries be exact: a file left by one
      // case cannot hide in or disturb the next.
      SCRATCHDIR dir;
      WriteBytes(dir.Path("in.ct"), c.make());
      const RUNRESULT run = RunCtconv({dir.Path("in.ct"), dir.Path(std::string("out.") + pszExtension)});
      EXPECT_EQ(run.nExitStatus, 1) << c.pszLabel;
      const std::string prefix = "ctconv: " + dir.Path("in.ct") + ": ";
      // Searching backwards from position 0 can match only at the very start, so this tests that
      // the message begins with the prefix, not merely that it contains it.
      EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << c.pszLabel << ": " << run.err;
      EXPECT_NE(run.err.find(c.pszReason), std::string::npos) << c.pszLabel << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      // The input alone may remain, which rules out both a partial output and a temporary file
      // under whatever name.
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.ct"}) << c.pszLabel;
    }
  }
}

// Converts every file in batches of ctconv: each either converts or fails
// with its line, none crashes, and no temporary file is left. A batch holds
// as many inputs as a Windows command line (32767 characters) has room for.
void ExpectEachConvertsOrFails(const std::vector<std::vector<uint8_t>>& files,
                               const std::string& extension, const std::vector<std::string>& options) {
  // Inputs and outputs live in separate folders, because the final sum counts everything in the
  // output folder as a converted file. The number in each input's name keeps the inputs apart.
  SCRATCHDIR dir;
  std::vector<std::string> inputs;
  for (size_t i = 0; i < files.size(); ++i) {
    inputs.push_back(dir.Path("f" + std::to_string(i) + extension));
    WriteBytes(inputs.back(), files[i]);
  }
  SCRATCHDIR out;
  size_t nLines = 0;
  // The loop has no step of its own: the inner loop moves nFirst on as it fills a batch. That
  // relies on every path fitting into an empty batch, that is, on being shorter than 31764
  // characters.
  for (size_t nFirst = 0; nFirst < inputs.size();) {
    std::vector<std::string> args = {"-q", "-o", out.Path()};
    args.insert(args.end(), options.begin(), options.end());
    size_t cchLine = 1000;  // the program's path and the options, generously
    // The 3 added to each path leaves room for a space and a pair of quotes. With paths of 40
    // characters an input takes 43, so 738 of them fit: 1000 + 738 x 43 = 32734, and one more
    // would pass the limit.
    for (; nFirst < inputs.size() && cchLine + inputs[nFirst].size() + 3 < 32767; ++nFirst) {
      cchLine += inputs[nFirst].size() + 3;
      args.push_back(inputs[nFirst]);
    }
    const RUNRESULT run = RunCtconv(args);
    // Status 1 is expected as soon as one input of the batch fails. Status 2 is what a refused
    // command line gives, and would mean that the batch was not tried at all.
    EXPECT_LE(run.nExitStatus, 1) << run.err;
    nLines += static_cast<size_t>(std::count(run.err.begin(), run.err.end(), '\n'));
  }
  // Each input has to account for exactly one thing, an error line or an output file. A crash in
  // mid-batch leaves the later inputs with neither, and the sum falls short.
  EXPECT_EQ(nLines + out.Entries().size(), files.size());
  // Temporary outputs have names that begin with a dot; they would also be counted as outputs in
  // the sum above.
  for (const std::string& name : out.Entries()) EXPECT_NE(name[0], '.') << name;
}

// Every header byte changed in turn and the file cut at many lengths.
TEST(CtconvFailures, CorruptedFilesNeverCrash) {
  CTFILESPEC spec;
  spec.nPixelsPerLine = 3;
  spec.nLines = 2;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  spec.byScanDirection = 4;
  const std::vector<uint8_t> good = BuildCtFile(spec);
  std::vector<std::vector<uint8_t>> files;
  // Twelve offsets times eight values give 96 files. Offsets 1068 and 1079 are the first and last
  // characters of the field that the negative width above overwrites; 0x2D and 0x39 are the
  // characters '-' and '9', which can turn such a number negative or very large. A value equal to
  // the original byte just gives a good file, which converts.
  for (size_t nOffset : {80, 81, 1024, 1025, 1027, 1056, 1057, 1067, 1068, 1078, 1079, 1080}) {
    for (uint8_t byValue : {0, 1, 5, 9, 16, 0x2D, 0x39, 0xFF}) {
      std::vector<uint8_t> file = good;
      file[nOffset] = byValue;
      files.push_back(file);
    }
  }
  // Starts with the empty file and goes on in steps of 13 bytes through the header into the image
  // data.
  for (size_t cb = 0; cb <= good.size(); cb += 13) files.push_back(Cut(good, cb));
  ExpectEachConvertsOrFails(files, ".ct", {"--to", "png"});
}

// The same for the image readers: small TIFF, PNG and PNM files written by
// ctconv, each of their first 300 bytes changed in turn, then cut short.
TEST(CtconvFailures, CorruptedImagesNeverCrash) {
  SCRATCHDIR dir;
  for (const char* pszName : {"wedge.tif", "chart.tif", "wedge.png", "chart.png", "chart.pam", "wedge.pgm"}) {
    const std::string name = pszName;
    // The part before the dot names the CT sample to convert, the part after it the format to
    // write, so each entry of the list needs a sample of the same stem.
    const std::string stem = name.substr(0, name.find('.'));
    ASSERT_EQ(RunCtconv({SamplePath(stem + ".ct"), dir.Path(name)}).nExitStatus, 0) << name;
    const std::vector<uint8_t> good = ReadBytes(dir.Path(name));
    std::vector<std::vector<uint8_t>> files;
    for (size_t nOffset = 0; nOffset < std::min<size_t>(good.size(), 300); ++nOffset) {
      for (uint8_t byValue : {0x00, 0x7F, 0xFF}) {
        std::vector<uint8_t> file = good;
        file[nOffset] = byValue;
        // Leaves out files that the new value did not change, since they would only repeat the
        // good one.
        if (file != good) files.push_back(file);
      }
    }
    // The step grows with the file, so there are at most 50 cuts: 1000 bytes give a step of 21 and
    // 48 cuts, while a file under 50 bytes is cut at every length. The full length is left out.
    for (size_t cb = 0; cb < good.size(); cb += 1 + good.size() / 50) files.push_back(Cut(good, cb));
    ExpectEachConvertsOrFails(files, name.substr(name.find('.')), {});
  }
}

// Takes the bytes of a literal as they are, including those above 0x7F. A literal reaches the
// string as a C string and would end at an embedded zero, so binary data with zeros, such as the
// chunk contents below, is given as byte lists instead.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// In an address space too small for the images their headers promise, files
// of a few bytes are refused by their length or fail with a line; what must
// be held whole beyond the memory there (an interlaced PNG, whose rows come in
// seven passes; a scaled import of a file whose rows come bottom first) fails
// as out of memory. Never an abort, never a temporary file left.
TEST(CtconvFailures, ImagesBeyondTheMemoryThereFailWithALine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#elif defined(_WIN32)
  GTEST_SKIP() << "no address-space limit for one program under Wine";
#else
  constexpr long kAddressSpaceKiB = 1L << 20;
  std::vector<uint8_t> png = Bytes("\x89PNG\r\n\x1a\n");
  AppendPngChunk(&png, "IHDR", {0, 0, 0xB4, 0, 0, 0, 0xB4, 0, 8, 0, 0, 0, 0});  // 46080 x 46080 grey
  AppendPngChunk(&png, "IDAT", {0x78, 0x9C, 0x03, 0x00});
  AppendPngChunk(&png, "IEND", {});
  std::vector<uint8_t> interlaced = Bytes("\x89PNG\r\n\x1a\n");
  AppendPngChunk(&interlaced, "IHDR", {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 1});  // 20000 x 20000 RGB
  AppendPngChunk(&interlaced, "IDAT", {0x78, 0x9C, 0x03, 0x00});
  AppendPngChunk(&interlaced, "IEND", {});
  struct LIMITCASE {
    const char* pszInput;
    std::vector<uint8_t> input;
    std::vector<std::string> options;
    const char* pszReason;
  };
  const LIMITCASE cases[] = {
      {"big.pgm", Bytes("P5\n46000 46000\n255\n"), {}, "file is shorter than its header says"},
      {"big-plain.pgm", Bytes("P2\n46000 46000\n255\n1 2 3\n"), {}, "file is shorter than its header says"},
      {"big.pam", Bytes("P7\nWIDTH 46000\nHEIGHT 46000\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"), {},
       "file is shorter than its header says"},
      {"huge.ppm", Bytes("P6\n100000 100000\n255\n"), {}, "image is too large"},
      {"big.png", png, {}, ""},
      {"interlaced.png", interlaced, {}, "IHDR width 20000 and height 20000, interlaced: 1.1 GiB of samples"},
      {"chart-transposed.ct", ReadBytes(SamplePath("chart-transposed.ct")), {"--scale", "20000x20000"},
       "cannot hold 20000 rows"},
  };
  for (const LIMITCASE& c : cases) {
    SCRATCHDIR dir;
    WriteBytes(dir.Path(c.pszInput), c.input);
    const bool bCtInput = std::string(c.pszInput).find(".ct") != std::string::npos;
    const std::string output = dir.Path(bCtInput ? "out.png" : "out.ct");
    std::vector<std::string> args = c.options;
    args.push_back(dir.Path(c.pszInput));
    args.push_back(output);
    const RUNRESULT run = RunCtconv(args, kAddressSpaceKiB);
    EXPECT_EQ(run.nExitStatus, 1) << c.pszInput << ": " << run.err;
    EXPECT_EQ(run.err.rfind("ctconv: " + dir.Path(c.pszInput) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.pszReason), std::string::npos) << c.pszInput << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.pszInput}) << c.pszInput;
  }
#endif
}

TEST(CtconvFailures, UnwritableOutputLeavesNothing) {
  SCRATCHDIR dir;
  WriteBytes(dir.Path("file"), {1, 2, 3});
  // One target lies in a folder that does not exist, the other has a regular file where its folder
  // should be.
  std::vector<std::string> targets = {dir.Path("missing/out.png"), dir.Path("file/out.png")};
#ifndef _WIN32
  // A folder without write permission (which root ignores, and Windows has not).
  const bool bLockable = geteuid() != 0;
  if (bLockable) {
    mkdir(dir.Path("locked").c_str(), 0555);
    targets.push_back(dir.Path("locked/out.png"));
  }
#endif
  for (const std::string& target : targets) {
    for (const char* pszInput : {"chart.ct", "wedge.ct"}) {
      const RUNRESULT run = RunCtconv({SamplePath(pszInput), target});
      EXPECT_EQ(run.nExitStatus, 1) << target;
      // The line names the output here, not the input, because the output is what failed.
      EXPECT_EQ(run.err.rfind("ctconv: " + target + ": cannot write: ", 0), 0u) << run.err;
    }
  }
  std::vector<std::string> entries = dir.Entries();
  // Sorted because the comparison depends on the order; the expected list is built in sorted order
  // too, with "file" before "locked".
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> expected = {"file"};
#ifndef _WIN32
  if (bLockable) expected.push_back("locked");
#endif
  EXPECT_EQ(entries, expected);
}

// Interrupted while it writes, ctconv removes its temporary output and ends
// by the signal.
TEST(CtconvFailures, InterruptLeavesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine gives the test no console to send Ctrl-C through";
#else
  SCRATCHDIR dir;
  CTFILESPEC spec;  // large enough that deflating it as PNG takes a while
  spec.nPixelsPerLine = 3000;
  spec.nLines = 3000;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  uint32_t nState = 1;
  // The top byte of a linear congruential generator is close to noise, which deflate can hardly
  // shorten, so the 36 million samples keep ctconv busy. The state is captured by reference and
  // has to live until the file has been built.
  spec.sample = [&nState](int, int, int) {
    nState = nState * 1664525u + 1013904223u;
    return static_cast<uint8_t>(nState >> 24);
  };
  WriteBytes(dir.Path("big.ct"), BuildCtFile(spec));
  for (int nSignal : {SIGINT, SIGTERM}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl(CTCONV_PATH, CTCONV_PATH, "-q", dir.Path("big.ct").c_str(), dir.Path("big.png").c_str(),
            static_cast<char*>(nullptr));
      // Reached only if the program could not be started. Leaving by _exit keeps the child from
      // running the test program's exit handlers and flushing its copied buffers.
      _exit(127);
    }
    // The temporary file appears before any work is done; the signal follows
    // as soon as it is seen, which is often before ctconv's next step.
    bool bStarted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Yields instead of sleeping, so that the signal follows the temporary file closely; the
    // deadline ends the wait if that file does not appear.
    while (!bStarted && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : dir.Entries()) bStarted = bStarted || name[0] == '.';
      if (!bStarted) std::this_thread::yield();
    }
    // Does not stop the test on failure, because the child still has to be signalled and waited
    // for.
    EXPECT_TRUE(bStarted);
    kill(pid, nSignal);
    int nStatus = 0;
    // The folder is read only after the child has ended, when its cleanup is over.
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    std::vector<std::string> entries = dir.Entries();
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) {
      // Finished before the signal came: then the output stands whole.
      ADD_FAILURE() << "the conversion ended before signal " << nSignal;
      // Without --force an existing output is refused, so it has to go before the next signal's
      // round.
      unlink(dir.Path("big.png").c_str());
    } else {
      // Ending by the signal itself, rather than with an exit status, lets a calling shell see
      // that the program was interrupted.
      EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == nSignal) << nStatus;
      EXPECT_EQ(entries, (std::vector<std::string>{"big.ct"}));
    }
  }
#endif
}

// A batch interrupted while many files are created and moved into place at
// once leaves whole outputs only: every temporary file is found and removed.
TEST(CtconvFailures, InterruptedBatchLeavesNoTemporaries) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine gives the test no console to send Ctrl-C through";
#else
  SCRATCHDIR dir;
  CTFILESPEC spec;
  spec.nPixelsPerLine = 300;
  spec.nLines = 300;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  uint32_t nState = 7;
  spec.sample = [&nState](int, int, int) {
    nState = nState * 1664525u + 1013904223u;
    return static_cast<uint8_t>(nState >> 24);
  };
  const std::vector<uint8_t> file = BuildCtFile(spec);
  std::vector<std::string> inputs;
  for (int i = 0; i < 400; ++i) {
    inputs.push_back(dir.Path("f" + std::to_string(i) + ".ct"));
    WriteBytes(inputs.back(), file);
  }
  const std::string out = dir.Path("out");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<const char*> argv = {CTCONV_PATH, "-q", "-j", "8", "--to", "png", "-o", out.c_str()};
    for (const std::string& input : inputs) argv.push_back(input.c_str());
    argv.push_back(nullptr);
    execv(CTCONV_PATH, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  // Signalled once a few outputs stand, while the others are being written.
  const auto Outputs = [&] {
    std::error_code error;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(out, error), end; !error && it != end; it.increment(error)) ++n;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Outputs() < 24 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  kill(pid, SIGTERM);
  int nStatus = 0;
  ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGTERM) << "the batch ended before the signal";
  size_t nOutputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name[0], '.') << name << " was left behind";
    ++nOutputs;
  }
  EXPECT_GE(nOutputs, 8u);
  EXPECT_LT(nOutputs, inputs.size());
#endif
}

// Inputs that cannot be held or would never end: standard input past the
// budget is refused as it passes it; a FIFO with no writer, or a device, is
// refused at once instead of waited for.
TEST(CtconvFailures, EndlessInputsAreRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "the tests' standard input is a file on Windows, read as it is";
#else
  SCRATCHDIR dir;
  std::vector<uint8_t> big = ReadBytes(SamplePath("chart.ct"));
  big.resize(size_t{3} << 20);  // a CT file with bytes past its lines
  WriteBytes(dir.Path("big.ct"), big);
  RUNRESULT run = RunCtconvPiped({"--max-memory", "1M", "--to", "pgm", "-", "-"}, dir.Path("big.ct"),
                                 dir.Path("piped"));
  EXPECT_EQ(run.nExitStatus, 1);
  EXPECT_EQ(run.err, "ctconv: standard input: image is too large: standard input brings more than the 1 MiB "
                     "--max-memory lets ctconv hold; give it as a file\n");
  run = RunCtconvPiped({"--max-memory", "4M", "--to", "pgm", "-", "-"}, dir.Path("big.ct"), dir.Path("piped"));
  EXPECT_EQ(run.nExitStatus, 0) << run.err;
  ASSERT_EQ(mkfifo(dir.Path("fifo.ct").c_str(), 0600), 0);
  for (const std::string& input : {dir.Path("fifo.ct"), std::string("/dev/zero")}) {
    run = RunCtconv({input, dir.Path("out.png")});
    EXPECT_EQ(run.nExitStatus, 1);
    EXPECT_EQ(run.err, "ctconv: " + input + ": cannot read the file: not a regular file\n");
  }
#endif
}

#ifndef _WIN32
// ctconv with standard error or output a pipe whose reader has gone; its exit
// status, 128 + the signal when one ended it.
int RunIntoClosedPipe(const std::vector<std::string>& args, int nStream) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  std::vector<std::string> argv = {CTCONV_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    const int nQuiet = open("/dev/null", O_WRONLY);
    dup2(nQuiet, 2);  // the other stream's lines are not the test's
    dup2(fds[1], nStream);
    execv(CTCONV_PATH, pointers.data());
    _exit(127);
  }
  close(fds[1]);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}
#endif

// A reader of standard error or output that has gone away ends no run by
// SIGPIPE: a failed file's line is lost, but the other files are written and
// no temporary file is left.
TEST(CtconvFailures, ClosedPipesEndTheRunCleanly) {
#ifdef _WIN32
  GTEST_SKIP() << "no SIGPIPE on Windows";
#else
  SCRATCHDIR dir;
  CTFILESPEC spec;
  spec.nPixelsPerLine = 2000;
  spec.nLines = 2000;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  WriteBytes(dir.Path("big.ct"), BuildCtFile(spec));
  WriteBytes(dir.Path("bad.ct"), {'n', 'o'});
  // The bad file's line comes while the big one is being written.
  SCRATCHDIR out;
  EXPECT_EQ(RunIntoClosedPipe({"-q", "-j", "2", "-o", out.Path(), "--to", "png", dir.Path("big.ct"),
                               dir.Path("bad.ct")},
                              2),
            1);
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"big.png"});
  EXPECT_EQ(RunIntoClosedPipe({"-q", "--to", "pgm", dir.Path("big.ct"), "-"}, 1), 1);
#endif
}

// An input cut short by another program while ctconv converts it: by rows a
// failed read, by columns (held whole from the open) the image as it was at
// the open; never a signal, never a temporary file left.
TEST(CtconvFailures, InputCutWhileReadIsACleanEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows lets no one cut a file another program reads";
#else
  for (const uint8_t byScan : {uint8_t{0}, uint8_t{4}}) {
    SCOPED_TRACE(static_cast<int>(byScan));
    SCRATCHDIR dir;
    CTFILESPEC spec;
    spec.nPixelsPerLine = 3000;
    spec.nLines = 3000;
    spec.nSeparations = 4;
    spec.bySeparationMask = 15;
    spec.byScanDirection = byScan;
    WriteBytes(dir.Path("big.ct"), BuildCtFile(spec));
    const std::string errPath = dir.Path("err.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      execl(CTCONV_PATH, CTCONV_PATH, "-q", dir.Path("big.ct").c_str(), dir.Path("big.png").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Cut once its temporary output is there: the conversion has begun.
    bool bStarted = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bStarted && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : dir.Entries()) bStarted = bStarted || name[0] == '.';
      if (!bStarted) std::this_thread::yield();
    }
    EXPECT_EQ(truncate(dir.Path("big.ct").c_str(), 2048 + 3000 * 4 * 10), 0);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << "signal " << WTERMSIG(nStatus);
    std::vector<std::string> entries = dir.Entries();
    std::sort(entries.begin(), entries.end());
    const std::vector<uint8_t> errBytes = ReadBytes(errPath);
    const std::string err(errBytes.begin(), errBytes.end());
    if (WEXITSTATUS(nStatus) == 0) {
      EXPECT_EQ(entries, (std::vector<std::string>{"big.ct", "big.png", "err.txt"}));
    } else {
      EXPECT_EQ(WEXITSTATUS(nStatus), 1);
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(entries, (std::vector<std::string>{"big.ct", "err.txt"}));
    }
  }
#endif
}

#ifndef _WIN32
// ctconv started on a conversion, once its temporary output is there (the
// work has begun); its pid.
pid_t StartConversion(const SCRATCHDIR& dir, const std::string& input, const std::string& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(CTCONV_PATH, CTCONV_PATH, "-q", input.c_str(), output.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (bool bStarted = false; !bStarted && std::chrono::steady_clock::now() < deadline;) {
    for (const std::string& name : dir.Entries()) bStarted = bStarted || name[0] == '.';
    if (!bStarted) std::this_thread::yield();
  }
  return pid;
}

std::vector<std::string> SortedEntries(const SCRATCHDIR& dir) {
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  return entries;
}
#endif

// What SIGKILL leaves (nothing can clean up then) is one temporary file named
// as ctconv names them: a later batch skips it with a word, and
// --clean-temporaries removes it, but never one a running ctconv is writing.
TEST(CtconvFailures, KilledRunsLeaveTemporariesThatCanBeCleanedUp) {
#ifdef _WIN32
  GTEST_SKIP() << "no SIGKILL through Wine";
#else
  SCRATCHDIR dir;
  CTFILESPEC spec;
  spec.nPixelsPerLine = 3000;
  spec.nLines = 3000;
  spec.nSeparations = 4;
  spec.bySeparationMask = 15;
  WriteBytes(dir.Path("big.ct"), BuildCtFile(spec));
  const pid_t killed = StartConversion(dir, dir.Path("big.ct"), dir.Path("big.png"));
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  std::vector<std::string> entries = SortedEntries(dir);
  ASSERT_EQ(entries.size(), 2u);
  const std::string left = entries[0];
  EXPECT_EQ(left.rfind(".big.png.ctconv-", 0), 0u) << left;

  SCRATCHDIR out;
  RUNRESULT run = RunCtconv({"-o", out.Path(), "--to", "pgm", dir.Path(left), SamplePath("wedge.ct")});
  EXPECT_EQ(run.nExitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "ctconv: " + dir.Path(left) + ": skipped: a temporary file a run that was stopped left "
                     "(--clean-temporaries removes it)\n");
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"wedge.pgm"});

  // A conversion under way keeps its temporary file through a clean-up.
  const pid_t running = StartConversion(dir, dir.Path("big.ct"), dir.Path("again.png"));
  run = RunCtconv({"-v", "--clean-temporaries", dir.Path()});
  EXPECT_EQ(run.nExitStatus, 0);
  EXPECT_EQ(run.err, "ctconv: removed " + dir.Path(left) + "\nctconv: " + dir.Path() + ": 1 temporary file removed\n");
  int nStatus = 0;
  ASSERT_EQ(waitpid(running, &nStatus, 0), running);
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
  EXPECT_EQ(SortedEntries(dir), (std::vector<std::string>{"again.png", "big.ct"}));
  EXPECT_EQ(RunCtconv({"--clean-temporaries", dir.Path(), "x.ct"}).nExitStatus, 2);
  EXPECT_EQ(RunCtconv({"--force", "--clean-temporaries", dir.Path()}).nExitStatus, 2);
#endif
}

// Replacing a file keeps its permissions; a temporary name never makes an
// output name the file system takes too long for it.
TEST(CtconvFailures, ReplacedFilesKeepTheirModeAndLongNamesConvert) {
#ifdef _WIN32
  GTEST_SKIP() << "no POSIX permissions, and paths of 260 characters, on Windows";
#else
  SCRATCHDIR dir;
  WriteBytes(dir.Path("kept.pgm"), {'o', 'l', 'd'});
  ASSERT_EQ(chmod(dir.Path("kept.pgm").c_str(), 0640), 0);
  ASSERT_EQ(RunCtconv({"--force", SamplePath("wedge.ct"), dir.Path("kept.pgm")}).nExitStatus, 0);
  struct stat info;
  ASSERT_EQ(stat(dir.Path("kept.pgm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  for (size_t cbName : {size_t{247}, size_t{255}}) {
    const std::string name = std::string(cbName - 4, 'n') + ".pgm";
    const RUNRESULT run = RunCtconv({SamplePath("wedge.ct"), dir.Path(name)});
    EXPECT_EQ(run.nExitStatus, 0) << cbName << ": " << run.err;
    EXPECT_EQ(ReadBytes(dir.Path(name)), ReadBytes(dir.Path("kept.pgm"))) << cbName;
  }
#endif
}

TEST(CtconvFailures, ExistingOutputIsKeptWithoutForce) {
  SCRATCHDIR dir;
  for (const char* pszName : {"out.png", "out.ct"}) {
    const std::string target = dir.Path(pszName);
    WriteBytes(target, {'k', 'e', 'e', 'p'});
    // The two targets cover both directions. A CT target needs an image as its input, which is
    // first made from a sample.
    const std::string input = std::string(pszName) == "out.ct" ? dir.Path("src.png") : SamplePath("wedge.ct");
    if (std::string(pszName) == "out.ct") {
      ASSERT_EQ(RunCtconv({SamplePath("wedge.ct"), input}).nExitStatus, 0);
    }
    RUNRESULT run = RunCtconv({input, target});
    EXPECT_EQ(run.nExitStatus, 1);
    EXPECT_EQ(run.err, "ctconv: " + target + ": output exists (use --force to replace it)\n");
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    run = RunCtconv({"--force", input, target});
    EXPECT_EQ(run.nExitStatus, 0) << run.err;
    // More than the four bytes of "keep" shows that the file was replaced.
    EXPECT_GT(ReadBytes(target).size(), 4u);
  }
  // A failed conversion with --force leaves the existing file as it was.
  WriteBytes(dir.Path("bad.ct"), {'n', 'o'});
  WriteBytes(dir.Path("kept.png"), {'k', 'e', 'e', 'p'});
  EXPECT_EQ(RunCtconv({"--force", dir.Path("bad.ct"), dir.Path("kept.png")}).nExitStatus, 1);
  EXPECT_EQ(ReadBytes(dir.Path("kept.png")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST(CtconvFailures, RefusedRequestsAndImages) {
  SCRATCHDIR dir;
  struct REFUSAL {
    std::vector<std::string> args;
    int nStatus;
    std::string reason;
  };
  WriteBytes(dir.Path("odd.pam"), Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE DEPTHMAP\nENDHDR\n\x01"));
  WriteBytes(dir.Path("note.txt"), {'h', 'i'});
  PIXELS grey;
  grey.nWidth = grey.nHeight = grey.nChannels = 1;
  grey.samples = {128};
  WritePngPixels(dir.Path("grey.png"), grey, 8, false);
  std::filesystem::create_directory(dir.Path("folder"));
  std::filesystem::create_directory(dir.Path("folder.png"));
  std::vector<uint8_t> hugePng = Bytes("\x89PNG\r\n\x1a\n");
  AppendPngChunk(&hugePng, "IHDR", {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 0, 0, 0, 0});  // 100000 x 100000
  AppendPngChunk(&hugePng, "IDAT", {0x78, 0x9C, 0x03, 0x00});
  AppendPngChunk(&hugePng, "IEND", {});
  WriteBytes(dir.Path("huge.png"), hugePng);
  const REFUSAL refusals[] = {
      {{"--region", "100,100,120,120", SamplePath("chart.ct"), dir.Path("a.png")}, 1, "lies outside the 45 x 30 image"},
      {{"--region", "5,5,2,2", SamplePath("chart.ct"), dir.Path("a.png")}, 2, "--region wants L,T,R,B"},
      {{"--scale", "0x5", SamplePath("chart.ct"), dir.Path("a.png")}, 2, "--scale wants WxH"},
      {{"--region", "0,0,1,1", "--scale", "2x2", SamplePath("chart.ct"), dir.Path("a.png")}, 2, "cannot be combined"},
      {{SamplePath("chart.ct"), dir.Path("a.bmp")}, 1, "unknown output format"},
      {{SamplePath("chart.ct"), dir.Path("folder")}, 1, "chart.ct: the output is a directory: " + dir.Path("folder") + " (name a file"},
      {{"--force", SamplePath("chart.ct"), dir.Path("folder.png")}, 1, "the output is a directory: " + dir.Path("folder.png")},
      {{SamplePath("chart.ct"), dir.Path("a.ct")}, 1, ".ct: both the input and the output are CT files\n"},
      {{dir.Path("grey.png"), dir.Path("a.tif")}, 1, ".png: neither the input nor the output is a CT file\n"},
      {{dir.Path("note.txt"), dir.Path("a.ct")}, 1, "not a CT, TIFF, PNG or PNM file"},
      {{dir.Path("odd.pam"), dir.Path("a.ct")}, 1, "unsupported image: PAM tuple type DEPTHMAP\n"},
      {{dir.Path("huge.png"), dir.Path("a.ct")}, 1, "huge.png: image is too large: IHDR width 100000 and height 100000: "},
      {{"--depth", "32", SamplePath("chart.ct"), dir.Path("a.pnm")}, 1, "depth 32 cannot be written as pnm"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--compress", "jpeg", SamplePath("chart.ct"), dir.Path("a.tif")}, 2, "--compress wants lzw, deflate"},
      {{"--compress", "lzw", "--level", "3", SamplePath("chart.ct"), dir.Path("a.tif")}, 2,
       "--level is for deflate and zstd, not lzw"},
      {{"--compress", "deflate", "--level", "10", SamplePath("chart.ct"), dir.Path("a.tif")}, 2,
       "--level above 9 is for zstd alone"},
      {{"--level", "0", SamplePath("chart.ct"), dir.Path("a.png")}, 2, "--level wants 1 to 9"},
      {{"--threads", "0", SamplePath("chart.ct"), dir.Path("a.png")}, 2, "--threads wants a number"},
  };
  for (const REFUSAL& refusal : refusals) {
    const RUNRESULT run = RunCtconv(refusal.args);
    EXPECT_EQ(run.nExitStatus, refusal.nStatus) << refusal.reason;
    EXPECT_NE(run.err.find(refusal.reason), std::string::npos) << run.err;
  }
  std::vector<std::string> entries = dir.Entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"folder", "folder.png", "grey.png", "huge.png", "note.txt", "odd.pam"}));
}

}  // namespace
