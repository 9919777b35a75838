// The harnesses as plain programs: each argument is an input file, or a
// folder whose files are all run. Without the fuzzer's runtime, so a crash
// can be replayed under a debugger or measured for coverage.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData);
extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv);

static void RunFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  int nRun = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) {
          RunFile(entry.path());
          ++nRun;
        }
      }
    } else {
      RunFile(path);
      ++nRun;
    }
  }
  std::fprintf(stderr, "%d inputs run\n", nRun);
  return 0;
}
