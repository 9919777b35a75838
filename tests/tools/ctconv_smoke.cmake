# cmake "-DCTCONV=[emulator;]ctconv" -DSAMPLE=x.ct -DWORK=dir -P ctconv_smoke.cmake
# The sample, under a name beyond any ANSI code page, to TIFF and PNG and each
# back to CT; the TIFF's CT holds the sample's image data unchanged.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(input "${WORK}/Grüße-画像.ct")
file(COPY_FILE ${SAMPLE} ${input})
foreach(step IN ITEMS "${input};${WORK}/Grüße-画像.tif" "${WORK}/Grüße-画像.tif;${WORK}/tif.ct"
                      "${input};${WORK}/Grüße-画像.png" "${WORK}/Grüße-画像.png;${WORK}/png.ct")
  # Into a file, not a pipe: a wineserver the program starts would hold a pipe
  # open for seconds after the program ended.
  execute_process(COMMAND ${CTCONV} ${step} RESULT_VARIABLE rc ERROR_FILE ${WORK}/err.txt)
  if(NOT rc EQUAL 0)
    file(READ ${WORK}/err.txt err)
    message(FATAL_ERROR "ctconv ${step}: exit ${rc}: ${err}")
  endif()
endforeach()
file(READ ${SAMPLE} original OFFSET 2048 HEX)
file(READ ${WORK}/tif.ct back OFFSET 2048 HEX)
if(NOT original STREQUAL back)
  message(FATAL_ERROR "the sample's image data changed on its way through TIFF")
endif()
