# Files as ctconv and the host library both write them. The one list of them:
# this folder's CMakeLists.txt builds it, and the fuzz project
# (fuzz/CMakeLists.txt) compiles it with its own instrumentation.
set(CTFILES_SOURCES
  staged_file.cpp
  temporary_files.cpp
  utf.cpp
)
# Each platform's half.
set(CTFILES_POSIX_SOURCES
  native_files_posix.cpp
  temporary_files_posix.cpp
)
set(CTFILES_WINDOWS_SOURCES
  native_files_windows.cpp
  temporary_files_windows.cpp
)
