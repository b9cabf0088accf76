# The Debian package holds the executable and the manual page under /usr,
# carries the project's version, and its executable runs once unpacked.
# Arguments: BUILD_DIR, WORK_DIR, CPACK and DPKG_DEB (the programs), VERSION.

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CPACK} -G DEB -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages (status ${status}):\n${out}${err}")
endif()

execute_process(COMMAND ${DPKG_DEB} --field ${debs} Package Version
  RESULT_VARIABLE status OUTPUT_VARIABLE fields)
if(NOT status EQUAL 0 OR NOT fields STREQUAL "Package: polderix\nVersion: ${VERSION}\n")
  message(FATAL_ERROR "package fields:\n${fields}")
endif()

execute_process(COMMAND ${DPKG_DEB} --extract ${debs} ${WORK_DIR}/root RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK_DIR}/root/usr/share/man/man1/polderix.1)
  message(FATAL_ERROR "the package holds no manual page at usr/share/man/man1/polderix.1")
endif()
execute_process(COMMAND ${WORK_DIR}/root/usr/bin/polderix --version
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "polderix ${VERSION}\n" first_line)
if(NOT status EQUAL 0 OR NOT first_line EQUAL 0)
  message(FATAL_ERROR "usr/bin/polderix --version (status ${status}): ${out}${err}")
endif()
