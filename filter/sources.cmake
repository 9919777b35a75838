# The filter's top: the entry point, the binding, DllMain and the commands.
# The one list of them: this folder's CMakeLists.txt builds it, and the fuzz
# project (fuzz/CMakeLists.txt) compiles it with its own instrumentation.
set(CTFILTER_SOURCES
  binding.cpp
  dllmain.cpp
  export_command.cpp
  filter_entry.cpp
  import_command.cpp
  open_close.cpp
)
