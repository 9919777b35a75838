# Export: the packers, the export plan and the writer.
# The one list of them: this folder's CMakeLists.txt builds it, and the fuzz
# project (fuzz/CMakeLists.txt) compiles it with its own instrumentation.
set(CTEXPORT_SOURCES
  export_image.cpp
  export_plan.cpp
  packers.cpp
)
