/*
 * Runs programs for the tests on POSIX systems and hands back their exit status and captured text.
 * RunProgram and RunProgramPiped build a shell command, while RunProgramMeasured forks and execs
 * by itself so that wait4 can report the child's own memory and CPU time. Captured text goes
 * through files in /tmp, named by process id and a counter, which are read back and then unlinked.
 * The helpers for opening files pass UTF-8 names on unchanged.
 */
#include "tests/tools/test_platform.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/tools/test_images.h"

namespace {

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RUNRESULT RunProgram(const std::string& program, const std::vector<std::string>& args,
                     long nAddressSpaceKiB) {
  static int nRun = 0;
  const std::string base = "/tmp/ctconv_run_" + std::to_string(getpid()) + "_" + std::to_string(++nRun);
  std::string command;
  // The limit is set in the shell and inherited by the program; "&&" keeps the program from
  // running without it if ulimit fails.
  if (nAddressSpaceKiB > 0) command = "ulimit -v " + std::to_string(nAddressSpaceKiB) + " && ";
  command += Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " >" + base + ".out 2>" + base + ".err </dev/null";
  const int nStatus = std::system(command.c_str());
  RUNRESULT result;
  // Death by a signal is told as shells tell it: signal 11 gives 139.
  result.nExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  result.out = ReadText(base + ".out");
  result.err = ReadText(base + ".err");
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
  return result;
}

RUNRESULT RunProgramMeasured(const std::string& program, const std::vector<std::string>& args, int nCpuSeconds) {
  static int nRun = 0;
  const std::string base = "/tmp/ctconv_measured_" + std::to_string(getpid()) + "_" + std::to_string(++nRun);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // The pointers lead into argv's strings, so argv must not change before execv.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    const rlimit limit = {static_cast<rlim_t>(nCpuSeconds), static_cast<rlim_t>(nCpuSeconds)};
    setrlimit(RLIMIT_CPU, &limit);
    execv(program.c_str(), pointers.data());
    // Reached only when execv fails; _exit leaves the parent's copied stdio buffers and exit
    // handlers alone.
    _exit(127);
  }
  int nStatus = 0;
  rusage usage{};
  while (wait4(pid, &nStatus, 0, &usage) < 0) {
    // A signal may interrupt the wait while the child still runs, so only other errors end it.
    if (errno != EINTR) throw std::runtime_error("wait4");
  }
  RUNRESULT result;
  result.nPeakKiB = usage.ru_maxrss;
  result.dCpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.nExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  result.out = ReadText(base + ".out");
  result.err = ReadText(base + ".err");
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
  return result;
}

RUNRESULT RunProgramPiped(const std::string& program, const std::vector<std::string>& args,
                          const std::string& inputPath, const std::string& outputPath) {
  static int nRun = 0;
  const std::string base = "/tmp/ctconv_pipe_" + std::to_string(getpid()) + "_" + std::to_string(++nRun);
  std::string command = "cat " + (inputPath.empty() ? std::string("/dev/null") : Quote(inputPath)) + " | (" +
                        Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  // A pipeline's status is that of its last command, here cat, so the subshell writes the
  // program's own status to a file.
  command += " 2>" + base + ".err; echo $? >" + base + ".status) | cat >" + Quote(outputPath);
  std::system(command.c_str());
  RUNRESULT result;
  result.nExitStatus = std::atoi(ReadText(base + ".status").c_str());
  result.err = ReadText(base + ".err");
  unlink((base + ".status").c_str());
  unlink((base + ".err").c_str());
  return result;
}

std::string MakeScratchDirectory() {
  char szTemplate[] = "/tmp/ctconv_test_XXXXXX";
  // mkdtemp fills in the X's in place, so the template must be a writable array.
  if (mkdtemp(szTemplate) == nullptr) throw std::runtime_error("mkdtemp");
  return szTemplate;
}

FILE* OpenUtf8File(const std::string& path, const char* pszMode) { return std::fopen(path.c_str(), pszMode); }

TIFF* OpenUtf8Tiff(const std::string& path, const char* pszMode) { return TIFFOpen(path.c_str(), pszMode); }
