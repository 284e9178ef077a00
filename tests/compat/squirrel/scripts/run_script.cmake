# Runs one conformance script and compares its output with the expected files.
# Inputs: SQ (runner), SCRIPT_DIR, NAME, WORK_DIR (a scratch folder passed to the script as
# its first argument).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${SQ} ${NAME}.nut ${WORK_DIR}
  WORKING_DIRECTORY ${SCRIPT_DIR}
  OUTPUT_VARIABLE actual_out
  ERROR_VARIABLE actual_err
  RESULT_VARIABLE rc
  TIMEOUT 50)

file(READ ${SCRIPT_DIR}/${NAME}.out expected_out)
set(expected_err "")
set(expected_rc 0)
if(EXISTS ${SCRIPT_DIR}/${NAME}.err)
  file(READ ${SCRIPT_DIR}/${NAME}.err expected_err)
  set(expected_rc 1)
endif()

set(failed FALSE)
if(NOT "${rc}" STREQUAL "${expected_rc}")
  message(SEND_ERROR "exit code: expected ${expected_rc}, got ${rc}")
  set(failed TRUE)
endif()
if(NOT actual_out STREQUAL expected_out)
  file(WRITE ${WORK_DIR}/actual.out "${actual_out}")
  execute_process(COMMAND diff -u ${SCRIPT_DIR}/${NAME}.out ${WORK_DIR}/actual.out OUTPUT_VARIABLE d)
  message(SEND_ERROR "stdout differs:\n${d}")
  set(failed TRUE)
endif()
if(NOT actual_err STREQUAL expected_err)
  file(WRITE ${WORK_DIR}/actual.err "${actual_err}")
  if(EXISTS ${SCRIPT_DIR}/${NAME}.err)
    execute_process(COMMAND diff -u ${SCRIPT_DIR}/${NAME}.err ${WORK_DIR}/actual.err OUTPUT_VARIABLE d)
  else()
    set(d "${actual_err}")
  endif()
  message(SEND_ERROR "stderr differs:\n${d}")
  set(failed TRUE)
endif()
if(NOT failed)
  file(REMOVE_RECURSE ${WORK_DIR})
endif()
