# The UI-language service: POSIX and Windows halves side by side.
# The one list of them: this folder's CMakeLists.txt builds it, and the fuzz
# project (fuzz/CMakeLists.txt) compiles it with its own instrumentation.
set(ZEFUTL_SOURCES
  language_service.cpp
  language_service_windows.cpp
)
