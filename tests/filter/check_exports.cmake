# Fails unless the library's dynamic symbol table defines FilterEntry alone.
# cmake -DLIBRARY=<path> -DNM=<nm> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ ]+" name "${line}")
  list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL "FilterEntry")
  message(FATAL_ERROR "${LIBRARY} defines more than FilterEntry: ${names}")
endif()
message(STATUS "${LIBRARY} exports FilterEntry alone")
