# cmake -DBUILD_DIR=... -DWORK=... -DSOURCE_DIR=... -P check_install_tree.cmake
# Installs the build twice, with --prefix alone and with DESTDIR, expects the
# same files below the prefix each time and nothing beside it, then checks the
# first tree with scripts/check-installed.sh.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --strip
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install --prefix failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK}/root
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /opt/ct --strip
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install with DESTDIR failed")
endif()
file(GLOB_RECURSE by_prefix RELATIVE ${prefix} ${prefix}/*)
file(GLOB_RECURSE by_destdir RELATIVE ${WORK}/root/opt/ct ${WORK}/root/opt/ct/*)
file(GLOB_RECURSE everything RELATIVE ${WORK}/root ${WORK}/root/*)
list(TRANSFORM by_destdir PREPEND opt/ct/ OUTPUT_VARIABLE under_prefix)
if(NOT by_prefix STREQUAL by_destdir OR NOT everything STREQUAL under_prefix OR NOT by_prefix)
  message(FATAL_ERROR "--prefix installed [${by_prefix}], DESTDIR [${everything}]")
endif()
execute_process(COMMAND ${SOURCE_DIR}/scripts/check-installed.sh ${prefix} ${SOURCE_DIR}/samples/chart.ct
                        ${BUILD_DIR}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/check-installed.sh failed")
endif()
