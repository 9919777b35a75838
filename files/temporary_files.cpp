#include "files/temporary_files.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "files/native_files.h"

namespace {

// The clean-up runs on a thread of its own (the signal thread, or Windows'
// console handler thread), never inside a signal handler, so it can wait for
// this lock and the list can be an ordinary vector.
std::mutex g_mutex;
std::vector<std::string> g_paths;  // guarded by g_mutex

}  // namespace

void RemoveTemporaryFiles() {
  g_mutex.lock();
  for (const std::string& path : g_paths) RemoveFileUtf8(path);
  g_paths.clear();
}

TEMPFILELOCK::TEMPFILELOCK() { g_mutex.lock(); }

TEMPFILELOCK::~TEMPFILELOCK() { g_mutex.unlock(); }

bool RememberTemporaryFile(const std::string& path) {
  try {
    g_paths.push_back(path);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  const auto it = std::find(g_paths.begin(), g_paths.end(), path);
  if (it != g_paths.end()) g_paths.erase(it);
}
