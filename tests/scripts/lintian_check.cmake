# lintian finds no error and no warning in the Debian package that the
# package check left in WORK_DIR (an override would need a written reason in
# the package; there is none). The information tags it prints are shown.
# Arguments: LINTIAN, WORK_DIR.
cmake_minimum_required(VERSION 3.25)

file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "no package in ${WORK_DIR} (the package check makes it)")
endif()
execute_process(COMMAND ${LINTIAN} --display-level ">=info" ${debs}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian (status ${status}):\n${out}")
string(REGEX MATCHALL "(^|\n)[EWX]: [^\n]*" faults "${out}")
if(faults OR NOT status EQUAL 0)
  message(FATAL_ERROR "lintian (status ${status}) finds errors or warnings:\n${out}${err}")
endif()
