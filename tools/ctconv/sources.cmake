# ctconv's sources but its two entry points (main.cpp, wmain.cpp), folder by
# folder. The one list of them: tools/ctconv/CMakeLists.txt builds ctconv from
# it, and the fuzz project (fuzz/CMakeLists.txt) its hosts' parsers.
set(CTCONV_SOURCES
  # The command line, the plan of a run, the jobs, progress and messages.
  command/convert.cpp
  command/errors.cpp
  command/file_list.cpp
  command/info.cpp
  command/info_styles.cpp
  command/job_plan.cpp
  command/jobs.cpp
  command/json_line.cpp
  command/manifest.cpp
  command/options.cpp
  command/paths.cpp
  command/progress.cpp
  command/sha256.cpp
  command/write_options.cpp
  # CT files through the host library: the source, decoding and encoding.
  ct/colour_options.cpp
  ct/ct_source.cpp
  ct/decode_ct.cpp
  ct/encode_ct.cpp
  # The reader and writer interface every format shares, resolution, the encode pool.
  image/budget.cpp
  image/encode_pool.cpp
  image/formats.cpp
  image/image_io.cpp
  image/resolution.cpp
  # One folder per format.
  png/png_blocks.cpp
  png/png_error.cpp
  png/png_reader.cpp
  png/png_stored.cpp
  png/png_writer.cpp
  pnm/pnm_header.cpp
  pnm/pnm_reader.cpp
  pnm/pnm_scanner.cpp
  pnm/pnm_writer.cpp
  tiff/tiff_error.cpp
  tiff/tiff_input.cpp
  tiff/tiff_lzw.cpp
  tiff/tiff_reader.cpp
  tiff/tiff_strip_pool.cpp
  tiff/tiff_strips.cpp
  tiff/tiff_writer.cpp
  # Inputs, outputs and standard streams (over files/), the Windows console and scratch file.
  platform/input_file.cpp
  platform/output_file.cpp
  platform/standard_streams.cpp
  platform/temporaries.cpp
  platform/windows_console.cpp
  platform/windows_files.cpp
)
