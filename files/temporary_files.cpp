#include "files/temporary_files.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "files/native_files.h"

namespace {

// The clean-up runs on a thread of its own (the signal thread, or Windows'
// console handler thread), never inside a signal handler, so it can wait for
// the holders and the list can be an ordinary vector. Conversions share the
// lock (one file's create, link or rename never waits for another's); the
// clean-up waits for them to let go and then keeps every new holder out.
std::mutex g_holdersMutex;
std::condition_variable g_holdersChanged;
size_t g_nHolders = 0;     // guarded by g_holdersMutex
bool g_bCleaning = false;  // guarded by g_holdersMutex; never reset

std::mutex g_pathsMutex;
std::vector<std::string> g_paths;  // guarded by g_pathsMutex

}  // namespace

void RemoveTemporaryFiles() {
  std::unique_lock<std::mutex> holders(g_holdersMutex);
  g_bCleaning = true;
  g_holdersChanged.wait(holders, [] { return g_nHolders == 0; });
  std::lock_guard<std::mutex> paths(g_pathsMutex);
  for (const std::string& path : g_paths) RemoveFileUtf8(path);
  g_paths.clear();
}

TEMPFILELOCK::TEMPFILELOCK() {
  std::unique_lock<std::mutex> holders(g_holdersMutex);
  g_holdersChanged.wait(holders, [] { return !g_bCleaning; });
  ++g_nHolders;
}

TEMPFILELOCK::~TEMPFILELOCK() {
  std::lock_guard<std::mutex> holders(g_holdersMutex);
  if (--g_nHolders == 0) g_holdersChanged.notify_all();
}

bool RememberTemporaryFile(const std::string& path) {
  std::lock_guard<std::mutex> paths(g_pathsMutex);
  try {
    g_paths.push_back(path);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  std::lock_guard<std::mutex> paths(g_pathsMutex);
  const auto it = std::find(g_paths.begin(), g_paths.end(), path);
  if (it != g_paths.end()) g_paths.erase(it);
}
