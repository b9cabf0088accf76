# Converts a copy of the bundled sample mill post text file in DIR and shows
# the converted text: the first thing to try after the build.
# Arguments: EXE (the program), SAMPLE (the sample's path), DIR.
cmake_minimum_required(VERSION 3.25)

get_filename_component(name ${SAMPLE} NAME)
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(COPY ${SAMPLE} DESTINATION ${DIR})
execute_process(COMMAND ${EXE} --type=m ${name} WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE status)
get_filename_component(base ${name} NAME_WE)
file(READ ${SAMPLE} before HEX)
file(READ ${DIR}/${base}.v5 backup HEX)
if(NOT status EQUAL 0 OR NOT backup STREQUAL before)
  message(FATAL_ERROR "the sample did not convert (status ${status})")
endif()
message(STATUS "${DIR}/${name}, converted (the old text is in ${base}.v5):")
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${DIR}/${name})
