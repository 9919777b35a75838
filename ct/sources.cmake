# The CT file layout and header: the text fields, the geometry, reading and writing the header.
# The one list of them: this folder's CMakeLists.txt builds it, and the fuzz
# project (fuzz/CMakeLists.txt) compiles it with its own instrumentation.
set(CTFORMAT_SOURCES
  ct_geometry.cpp
  ct_integer.cpp
  ct_real.cpp
  ct_resolution.cpp
  judge_header.cpp
  read_header.cpp
  write_header.cpp
)
