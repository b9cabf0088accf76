# Removes every coverage counter file below DIR.
file(GLOB_RECURSE counters "${DIR}/*.gcda")
if(counters)
  file(REMOVE ${counters})
endif()
