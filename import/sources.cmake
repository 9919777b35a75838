# Import: the line converters and scalers, the gatherers, the plan and the four drivers.
# The one list of them: this folder's CMakeLists.txt builds it, and the fuzz
# project (fuzz/CMakeLists.txt) compiles it with its own instrumentation.
set(CTIMPORT_SOURCES
  converters.cpp
  gatherers.cpp
  import_plan.cpp
  import_region.cpp
  import_scaled.cpp
  import_transposed_region.cpp
  import_transposed_scaled.cpp
  scalers.cpp
  stored_line.cpp
)
