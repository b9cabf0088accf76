# The Windows executable imports only functions of the list ALLOWED (lines
# "DLL function", DLL names in any case, # comments), which holds only
# functions that Windows 7 has, so that the program starts there too.
# Arguments: OBJDUMP (the MinGW-w64 objdump), EXE, ALLOWED.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${EXE}
  RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed (status ${status}): ${err}")
endif()

file(STRINGS ${ALLOWED} allowed_lines REGEX "^[^#]")
set(allowed "")
foreach(line IN LISTS allowed_lines)
  string(TOLOWER "${line}" line)
  list(APPEND allowed "${line}")
endforeach()

# objdump lists each DLL ("DLL Name: KERNEL32.dll") and under it one line per
# function: tab, address, tab, hint, name.
string(REPLACE "\n" ";" lines "${dump}")
set(dll "")
set(imports "")
set(refused "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
  elseif(line STREQUAL "")
    set(dll "")
  elseif(NOT dll STREQUAL "" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)")
    set(name "${CMAKE_MATCH_1}")
    list(APPEND imports "${dll} ${name}")
    string(TOLOWER "${dll} ${name}" key)
    if(NOT key IN_LIST allowed)
      list(APPEND refused "${dll} ${name}")
    endif()
  endif()
endforeach()

list(LENGTH imports count)
if(count EQUAL 0)
  message(FATAL_ERROR "no imports found in the output of ${OBJDUMP} -p ${EXE}:\n${dump}")
endif()
if(refused)
  string(REPLACE ";" "\n  " refused "${refused}")
  message(FATAL_ERROR "${EXE} imports functions that ${ALLOWED} does not list "
    "(add each only once Windows 7 is known to have it):\n  ${refused}")
endif()
message(STATUS "${count} imports, all on the list")
