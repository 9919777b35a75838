/*
 * Runs programs for the tests on Windows and opens files by UTF-8 name. The three Run functions
 * all end in RunWithFiles, which quotes the arguments into one command line, gives the child
 * inheritable file handles as its standard streams, waits for it and reads the captured text back.
 * Names and arguments are UTF-8 outside and are widened just before each system call. A program
 * that cannot be started is reported as a test failure, not as an exception.
 */
#include "tests/tools/test_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/tools/test_images.h"

namespace {

// The first call measures and the second converts. The length is passed explicitly, so no
// terminating null is counted or written, and empty text gives an empty string.
std::wstring Wide(const std::string& utf8) {
  const int cch = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(cch), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), cch);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  const int cb = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
  std::string utf8(static_cast<size_t>(cb), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), cb, nullptr,
                      nullptr);
  return utf8;
}

// One argument as the C runtime's command-line parser reads it back: quoted
// when it holds blanks or quotes, backslashes doubled only before a quote.
std::wstring QuoteArgument(const std::wstring& arg) {
  // An empty argument has to be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t nBackslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++nBackslashes;
      continue;
    }
    // Before a quote the held backslashes are doubled and one more escapes the quote, so one
    // backslash and a quote become three backslashes and a quote. Before other characters they go
    // out as they came.
    quoted.append(c == L'"' ? nBackslashes * 2 + 1 : nBackslashes, L'\\');
    nBackslashes = 0;
    quoted.push_back(c);
  }
  // Backslashes at the end stand before the closing quote, so they are doubled or they would
  // escape it.
  quoted.append(nBackslashes * 2, L'\\');
  return quoted + L"\"";
}

// The TRUE in the attributes lets a child inherit the handle. Failure is INVALID_HANDLE_VALUE, not
// null.
HANDLE CreateInheritable(const std::wstring& path, DWORD nAccess, DWORD nDisposition) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(path.c_str(), nAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &attributes, nDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file's text with the C runtime's "\r\n" line ends read as "\n".
std::string ReadText(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::stringstream stream;
  stream << in.rdbuf();
  std::string text = stream.str();
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the "\r" of a pair is dropped; a lone one stays, so "\r\r\n" becomes "\r\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain.push_back(text[i]);
  }
  return plain;
}

std::wstring TempDirectory() {
  wchar_t szTemp[MAX_PATH + 1];
  const DWORD cch = GetTempPathW(MAX_PATH + 1, szTemp);
  // With too small a buffer the call returns the size it needs, so a value above MAX_PATH means
  // szTemp was not filled.
  if (cch == 0 || cch > MAX_PATH) throw std::runtime_error("GetTempPathW");
  return std::wstring(szTemp, cch);  // ends in a backslash
}

}  // namespace

namespace {

// Standard input from inputPath (NUL when empty), standard output to
// outputPath as it comes (when not empty) or to a file read back as text.
RUNRESULT RunWithFiles(const std::string& program, const std::vector<std::string>& args,
                       const std::string& inputPath, const std::string& outputPath) {
  static int nRun = 0;
  const std::wstring base = TempDirectory() + L"ctconv_run_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                            std::to_wstring(++nRun);
  std::wstring commandLine = QuoteArgument(Wide(program));
  for (const std::string& arg : args) commandLine += L" " + QuoteArgument(Wide(arg));

  RUNRESULT result;
  HANDLE hIn = CreateInheritable(inputPath.empty() ? L"NUL" : Wide(inputPath), GENERIC_READ, OPEN_EXISTING);
  HANDLE hOut = CreateInheritable(outputPath.empty() ? base + L".out" : Wide(outputPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE hErr = CreateInheritable(base + L".err", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = hIn;
  startup.hStdOutput = hOut;
  startup.hStdError = hErr;
  PROCESS_INFORMATION process{};
  bool bStarted = false;
  if (hIn != INVALID_HANDLE_VALUE && hOut != INVALID_HANDLE_VALUE && hErr != INVALID_HANDLE_VALUE) {
    // Wine on a loaded machine now and then fails to start a process with
    // ERROR_INTERNAL_ERROR; a later try starts it.
    for (int nTry = 0; nTry < 3 && !bStarted; ++nTry) {
      if (nTry > 0) Sleep(200);
      // CreateProcessW may write into the command line, so it gets the string's own buffer. With
      // no application name given, the quoted program at the front of the line is what it starts.
      bStarted = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process) != FALSE;
      if (!bStarted && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
  }
  if (bStarted) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD nCode = 0;
    GetExitCodeProcess(process.hProcess, &nCode);
    // The cast turns the large codes of a crash negative: 0xC0000005 becomes -1073741819.
    result.nExitStatus = static_cast<int>(nCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot run " << program << ": Windows error " << GetLastError();
  }
  // Closed before the files are read and deleted, since a file stays on disk until its last handle
  // is closed.
  for (HANDLE h : {hIn, hOut, hErr}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (outputPath.empty()) result.out = ReadText(base + L".out");
  result.err = ReadText(base + L".err");
  // When the output went to outputPath there is no ".out" file, and this delete just fails.
  DeleteFileW((base + L".out").c_str());
  DeleteFileW((base + L".err").c_str());
  return result;
}

}  // namespace

// The address space limit is not applied here, so the program runs without one.
RUNRESULT RunProgram(const std::string& program, const std::vector<std::string>& args,
                     long /*nAddressSpaceKiB*/) {
  return RunWithFiles(program, args, "", "");
}

// No limit is set and nothing is measured: the peak memory and CPU time in the result stay as
// RUNRESULT initializes them.
RUNRESULT RunProgramMeasured(const std::string& program, const std::vector<std::string>& args, int /*nCpuSeconds*/) {
  return RunWithFiles(program, args, "", "");
}

RUNRESULT RunProgramPiped(const std::string& program, const std::vector<std::string>& args,
                          const std::string& inputPath, const std::string& outputPath) {
  return RunWithFiles(program, args, inputPath, outputPath);
}

std::string MakeScratchDirectory() {
  static int nDirectory = 0;
  // A directory left by an earlier process with the same id is stepped over by counting on; any
  // other error ends the search at once.
  for (int nTry = 0; nTry < 1000; ++nTry) {
    const std::wstring path = TempDirectory() + L"ctconv_test_" + std::to_wstring(GetCurrentProcessId()) +
                              L"_" + std::to_wstring(++nDirectory);
    if (CreateDirectoryW(path.c_str(), nullptr)) return Utf8(path);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectoryW");
}

FILE* OpenUtf8File(const std::string& path, const char* pszMode) {
  return _wfopen(Wide(path).c_str(), Wide(pszMode).c_str());
}

TIFF* OpenUtf8Tiff(const std::string& path, const char* pszMode) {
  return TIFFOpenW(Wide(path).c_str(), pszMode);
}
