# The Windows API stand-in off Windows, and the resource modules LoadStringW reads.
# The one list of them: this folder's CMakeLists.txt builds it, and the fuzz
# project (fuzz/CMakeLists.txt) compiles it with its own instrumentation.
set(CTPLATFORM_SOURCES
  resource_module.cpp
  winapi_posix.cpp
)
