# Line and branch coverage of src/ over the whole test suite: every target is
# instrumented, the target coverage_reset clears the counters of earlier runs
# (not part of the default build, which the install tests run in the middle of
# the suite), and the target coverage_report prints the report (a report, not
# a gate).
# Atomic counters: tests run the code on several threads and in several
# processes at once.
add_compile_options(--coverage -O0 -fprofile-update=atomic)
add_link_options(--coverage)

find_program(POLDERIX_GCOVR gcovr REQUIRED)
# The counters are looked for in the build tree alone (the last argument):
# from the source tree gcovr would also walk the other build trees, and
# through the z: drive of their Wine prefixes (wine-prefix/dosdevices/z: is
# /) the whole disk, /proc included, where files vanish as it reads them. A
# Wine prefix's dosdevices is passed over wherever it is.
set(POLDERIX_GCOVR_ARGS
  --root ${PROJECT_SOURCE_DIR} --object-directory ${PROJECT_BINARY_DIR}
  --filter ${PROJECT_SOURCE_DIR}/src/
  --exclude-directories "(.+/)?dosdevices$"
  --exclude-unreachable-branches --exclude-throw-branches
  ${PROJECT_BINARY_DIR})

add_custom_target(coverage_reset
  COMMAND ${CMAKE_COMMAND} -DDIR=${PROJECT_BINARY_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/coverage_reset.cmake
  COMMENT "Clearing coverage counters")
add_custom_target(coverage_report
  COMMAND ${POLDERIX_GCOVR} ${POLDERIX_GCOVR_ARGS} --txt
  COMMAND ${POLDERIX_GCOVR} ${POLDERIX_GCOVR_ARGS} --txt --branches --print-summary
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Coverage of src/ (lines, then branches)" VERBATIM)
