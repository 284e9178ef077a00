# Runs one tool with the arguments given (ARGS, separated by '|'), then checks its
# exit code (EXIT) and that its error output matches STDERR. EMPTY names a file to create
# empty first.
if(EMPTY)
  file(WRITE ${EMPTY} "")
endif()
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND ${TOOL} ${arguments} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT code STREQUAL "${EXIT}")
  message(FATAL_ERROR "${TOOL} ${ARGS}: exit code ${code}, expected ${EXIT}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "${TOOL} ${ARGS}: stderr does not match '${STDERR}':\n${err}")
endif()
