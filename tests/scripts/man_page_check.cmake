# The manual page renders without a single groff warning and names the
# project's version.
# Arguments: GROFF (the program), PAGE (the page), VERSION.

execute_process(COMMAND ${GROFF} -ww -man -z ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff -ww -man -z ${PAGE} (status ${status}):\n${out}${err}")
endif()

file(STRINGS ${PAGE} title REGEX "^\\.TH ")
if(NOT title MATCHES "\"polderix ${VERSION}\"")
  message(FATAL_ERROR "the page's title line does not name polderix ${VERSION}: ${title}")
endif()

# A message quoted at the end of a sentence keeps its own full stop only: the
# rendered text has no doubled one (an ellipsis of three stays).
execute_process(COMMAND ${GROFF} -man -Tascii -P -cbou ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff -man -Tascii ${PAGE} (status ${status}):\n${err}")
endif()
string(REGEX MATCH "[^\n]*[^.\n]\\.\\.([^.][^\n]*)?(\n|$)" doubled "${text}")
if(doubled)
  message(FATAL_ERROR "the rendered page ends a sentence with two full stops:\n${doubled}")
endif()
