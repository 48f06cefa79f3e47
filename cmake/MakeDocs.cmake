# Run by `cmake --install` (and so by cpack) before the documents are copied: makes the manual
# pages and the gzipped changelog in the build folder from the programs just built.
#   CALYXA_HELP2MAN      help2man, or empty (no manual pages)
#   CALYXA_GZIP          gzip
#   CALYXA_MAN_PROGRAMS  NAME=PATH of each program that gets a page
#   CALYXA_CHANGELOG     dist/debian/changelog
#   CALYXA_DOCS_OUT      the build folder (man/ and doc/ are made in it)

# gzip -n: no name or time stamp in the header, so the package's bytes depend on the text only.
file(MAKE_DIRECTORY "${CALYXA_DOCS_OUT}/doc")
execute_process(COMMAND "${CALYXA_GZIP}" -9nc "${CALYXA_CHANGELOG}"
  OUTPUT_FILE "${CALYXA_DOCS_OUT}/doc/changelog.gz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip of ${CALYXA_CHANGELOG} failed")
endif()

if(NOT CALYXA_HELP2MAN)
  return()
endif()
file(MAKE_DIRECTORY "${CALYXA_DOCS_OUT}/man")
foreach(entry ${CALYXA_MAN_PROGRAMS})
  string(REGEX REPLACE "=.*" "" program "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is not built: cmake --build BUILD --target ${program} first")
  endif()
  if(program STREQUAL "calyxa")
    set(summary "view the DICOM medical images of a folder tree")
  else()
    set(summary "decode, list, scan and export DICOM files without a display")
  endif()
  set(page "${CALYXA_DOCS_OUT}/man/${program}.1")
  # The viewer answers --help and --version before it opens a window; the offscreen platform keeps
  # a machine without a display from refusing it all the same.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
      "${CALYXA_HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${summary}" "--output=${page}" "${path}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${path}")
  endif()
  execute_process(COMMAND "${CALYXA_GZIP}" -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip of ${page} failed")
  endif()
endforeach()
