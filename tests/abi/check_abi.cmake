# cmake -DABIDIFF=... -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK=... -P check_abi.cmake
set(baseline ${SOURCE_DIR}/tests/abi/cthost.abi)
set(current ${WORK}/cthost-current.abi)
execute_process(COMMAND ${SOURCE_DIR}/scripts/abi-baseline.sh ${BUILD_DIR} ${current} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "abidw of the built library failed")
endif()
# Added functions keep programs built against the baseline working: left out
# of the verdict, listed below.
execute_process(COMMAND ${ABIDIFF} --no-added-syms ${baseline} ${current}
                OUTPUT_VARIABLE incompatible RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host library's interface changed against tests/abi/cthost.abi "
          "(a new soname, or a mistake: docs/cthost.md):\n${incompatible}")
endif()
execute_process(COMMAND ${ABIDIFF} ${baseline} ${current} OUTPUT_VARIABLE report RESULT_VARIABLE rc)
if(rc EQUAL 0)
  message(STATUS "the host library's interface is the baseline's")
else()
  message(STATUS "compatible with the baseline; added since (scripts/abi-baseline.sh to take them in):\n${report}")
endif()
