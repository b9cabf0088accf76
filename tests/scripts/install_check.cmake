# `cmake --install` into an empty prefix puts exactly the expected files
# there, the manual page or README as it stands in the source tree, and an
# executable that answers --version.
# Arguments: BUILD_DIR, PREFIX, FILES (the expected paths under PREFIX),
# EXE (the executable's path under PREFIX), SOURCE_DIR, VERSION, and for a
# cross build EMULATOR (the command that runs the executable).

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (status ${status}):\n${err}")
endif()

file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected ${FILES})
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()

foreach(path IN LISTS FILES)
  get_filename_component(name ${path} NAME)
  if(EXISTS ${SOURCE_DIR}/${name})
    file(READ ${PREFIX}/${path} got HEX)
    file(READ ${SOURCE_DIR}/${name} want HEX)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "${path} differs from ${SOURCE_DIR}/${name}")
    endif()
  endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${PREFIX}/${EXE} --version
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "polderix ${VERSION}\n" first_line)
if(NOT status EQUAL 0 OR NOT first_line EQUAL 0)
  message(FATAL_ERROR "${EXE} --version (status ${status}): ${out}${err}")
endif()
