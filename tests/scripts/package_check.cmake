# The Debian package holds the dynamically linked executable, the manual page,
# the changelog and the README compressed with gzip -9n, the bash completion
# and the machine-readable copyright file; it carries the project's version,
# and its executable runs once unpacked. The package stays in WORK_DIR for the
# lintian check.
# Arguments: BUILD_DIR, WORK_DIR, CPACK, DPKG_DEB and GZIP (the programs),
# SOURCE_DIR, VERSION.
cmake_minimum_required(VERSION 3.25)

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

set(root ${WORK_DIR}/root)
execute_process(COMMAND ${DPKG_DEB} --extract ${debs} ${root} RESULT_VARIABLE status)
file(GLOB_RECURSE files RELATIVE ${root} ${root}/*)
list(SORT files)
set(expected usr/bin/polderix usr/share/bash-completion/completions/polderix
  usr/share/doc/polderix/README.md.gz
  usr/share/doc/polderix/changelog.gz usr/share/doc/polderix/copyright
  usr/share/man/man1/polderix.1.gz)
if(NOT status EQUAL 0 OR NOT files STREQUAL expected)
  message(FATAL_ERROR "the package holds:\n${files}\nexpected:\n${expected}")
endif()

# Compressed without a name or a time stamp (bytes 4 to 9 of the header are
# the flags and the time, all zero), at the highest level (byte 8 is 2).
foreach(gz usr/share/man/man1/polderix.1.gz usr/share/doc/polderix/changelog.gz
    usr/share/doc/polderix/README.md.gz)
  file(READ ${root}/${gz} header LIMIT 10 HEX)
  if(NOT header MATCHES "^1f8b0800000000000203$")
    message(FATAL_ERROR "${gz} is not compressed with gzip -9n: header ${header}")
  endif()
  execute_process(COMMAND ${GZIP} -dc ${root}/${gz} RESULT_VARIABLE status OUTPUT_VARIABLE text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GZIP} -dc ${gz} failed")
  endif()
  get_filename_component(name ${gz} NAME_WE)
  set(doc_${name} "${text}")
endforeach()
file(READ ${SOURCE_DIR}/polderix.1 page)
if(NOT doc_polderix STREQUAL page)
  message(FATAL_ERROR "the packaged manual page differs from polderix.1")
endif()
file(READ ${SOURCE_DIR}/README.md readme)
if(NOT doc_README STREQUAL readme)
  message(FATAL_ERROR "the packaged README differs from README.md")
endif()
if(NOT doc_changelog MATCHES "^polderix \\(${VERSION}\\) ")
  message(FATAL_ERROR "the changelog's latest entry is not version ${VERSION}:\n${doc_changelog}")
endif()

file(READ ${root}/usr/share/bash-completion/completions/polderix completion)
file(READ ${SOURCE_DIR}/packaging/debian/polderix.bash-completion want)
if(NOT completion STREQUAL want)
  message(FATAL_ERROR "the packaged bash completion differs from its source")
endif()

file(READ ${root}/usr/share/doc/polderix/copyright copyright)
foreach(field
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "\nFiles: *\nCopyright: 2026 The POLDERIX authors\nLicense: Expat\n"
    "\n Permission is hereby granted, free of charge,"
    "\n .\n THE SOFTWARE IS PROVIDED \"AS IS\"")
  string(FIND "${copyright}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the copyright file lacks \"${field}\":\n${copyright}")
  endif()
endforeach()

execute_process(COMMAND ${root}/usr/bin/polderix --version
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "polderix ${VERSION}\n" first_line)
if(NOT status EQUAL 0 OR NOT first_line EQUAL 0)
  message(FATAL_ERROR "usr/bin/polderix --version (status ${status}): ${out}${err}")
endif()
