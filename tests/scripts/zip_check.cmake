# The end-user zip: polderix-VERSION-ARCH.zip unpacks into one folder of that
# name holding exactly the program, README.txt, LICENSE.txt, the five drop
# targets and the examples; the texts are Windows text files (CR LF at every
# line end), README.txt is plain ASCII text for users (no Markdown, nothing
# about building or testing), and the program answers --version.
# Arguments: BUILD_DIR, WORK_DIR, CPACK, SOURCE_DIR, VERSION, ARCH (win32 or
# win64), EMULATOR (the command that runs the program).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CPACK} -G ZIP -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(top polderix-${VERSION}-${ARCH})
file(GLOB zips RELATIVE ${WORK_DIR} ${WORK_DIR}/*.zip)
if(NOT status EQUAL 0 OR NOT zips STREQUAL "${top}.zip")
  message(FATAL_ERROR "cpack made [${zips}], not ${top}.zip (status ${status}):\n${out}${err}")
endif()

set(root ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${root})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/${top}.zip
  WORKING_DIRECTORY ${root} RESULT_VARIABLE status)
file(GLOB_RECURSE files RELATIVE ${root} ${root}/*)
list(SORT files)
file(GLOB_RECURSE examples RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/examples/*)
set(targets convert.cmd convert-mill.cmd convert-lathe.cmd check.cmd restore.cmd)
set(expected ${top}/polderix.exe ${top}/README.txt ${top}/LICENSE.txt)
foreach(target IN LISTS targets)
  list(APPEND expected ${top}/${target})
endforeach()
foreach(example IN LISTS examples)
  list(APPEND expected ${top}/${example})
endforeach()
list(SORT expected)
if(NOT status EQUAL 0 OR NOT files STREQUAL expected)
  message(FATAL_ERROR "the zip holds:\n${files}\nexpected:\n${expected}")
endif()
set(root ${root}/${top})

# Every line ends in CR LF, the last one too.
foreach(text README.txt LICENSE.txt ${targets})
  file(READ ${root}/${text} bytes HEX)
  string(REGEX REPLACE "0d0a" "" without_crlf "${bytes}")
  # Hex digits in pairs: a bare LF or CR is a pair "0a" or "0d" at an even place.
  string(REGEX MATCHALL ".." pairs "${without_crlf}")
  if("0a" IN_LIST pairs OR "0d" IN_LIST pairs OR NOT bytes MATCHES "0d0a$")
    message(FATAL_ERROR "${text} is not a Windows text file (CR LF at every line end)")
  endif()
endforeach()

# The line ends checked above, the texts compare without them.
file(READ ${root}/LICENSE.txt licence)
file(READ ${SOURCE_DIR}/LICENSE source_licence)
string(REPLACE "\r" "" licence "${licence}")
if(NOT licence STREQUAL source_licence)
  message(FATAL_ERROR "LICENSE.txt is not LICENSE")
endif()

file(READ ${root}/README.txt readme)
foreach(part "POLDERIX ${VERSION}" ${targets} "Enter post type" "polderix -r -c C:\\CAM" "--restore" ".v5" "Messages" "Limits" "LICENSE.txt")
  string(FIND "${readme}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt lacks \"${part}\"")
  endif()
endforeach()
# Plain ASCII text, without Markdown marks and without the developers'
# matters.
if(NOT readme MATCHES "^[\t\r\n -~]*$")
  message(FATAL_ERROR "README.txt holds more than plain ASCII text")
endif()
string(TOLOWER "${readme}" lower)
foreach(word "`" "**" "](" "cmake" "ctest" "build" "test" "wine" "mingw" "compile"
    "preset" "googletest" ".ci/" "source")
  string(FIND "${lower}" "${word}" at)
  if(NOT at EQUAL -1)
    math(EXPR from "${at} - 40")
    if(from LESS 0)
      set(from 0)
    endif()
    string(SUBSTRING "${readme}" ${from} 80 context)
    message(FATAL_ERROR "README.txt is for users, yet holds \"${word}\": ...${context}...")
  endif()
endforeach()

# What each drop target runs: a folder with its subfolders; a type only
# where its name says one.
foreach(target_options "convert.cmd|-r --" "convert-mill.cmd|-r --type=mill --"
    "convert-lathe.cmd|-r --type=lathe --" "check.cmd|-r -c --" "restore.cmd|-r --restore --")
  string(REPLACE "|" ";" target_options "${target_options}")
  list(GET target_options 0 target)
  list(GET target_options 1 options)
  file(READ ${root}/${target} script)
  string(FIND "${script}" "\"!polderix!\" ${options} !names!" at)
  string(FIND "${script}" "\"%polderix%\" ${options} %*" at_arguments)
  if(at EQUAL -1 OR at_arguments EQUAL -1)
    message(FATAL_ERROR "${target} does not run polderix ${options}")
  endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${root}/polderix.exe --version
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "polderix ${VERSION}\n" first_line)
if(NOT status EQUAL 0 OR NOT first_line EQUAL 0)
  message(FATAL_ERROR "polderix.exe --version (status ${status}): ${out}${err}")
endif()
message(STATUS "${top}.zip: ${files}")
