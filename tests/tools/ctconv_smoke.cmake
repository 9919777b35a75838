# cmake "-DCTCONV=[emulator;]ctconv" -DSAMPLE=x.ct -DWORK=dir -P ctconv_smoke.cmake
# The sample to TIFF and PNG and each back to CT; the TIFF's CT holds the
# sample's image data unchanged.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(step IN ITEMS "${SAMPLE};${WORK}/out.tif" "${WORK}/out.tif;${WORK}/tif.ct"
                      "${SAMPLE};${WORK}/out.png" "${WORK}/out.png;${WORK}/png.ct")
  execute_process(COMMAND ${CTCONV} ${step} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctconv ${step}: exit ${rc}: ${err}")
  endif()
endforeach()
file(READ ${SAMPLE} original OFFSET 2048 HEX)
file(READ ${WORK}/tif.ct back OFFSET 2048 HEX)
if(NOT original STREQUAL back)
  message(FATAL_ERROR "the sample's image data changed on its way through TIFF")
endif()
