# Every tool answers "-h" and "--help" with its usage on standard output and status 0, and refuses
# a switch it does not know with the usage on the error stream and a non-zero status; none of the
# three writes anything. TOOL is the program, WORKDIR an empty folder it runs in.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
foreach(arguments "-h" "--help" "--no-such-switch" "--no-such-switch|root")
  string(REPLACE "|" ";" argv "${arguments}")
  execute_process(COMMAND ${TOOL} ${argv} WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE code
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(arguments MATCHES "^-h$|^--help$")
    if(NOT code STREQUAL "0" OR NOT out MATCHES "^usage: ")
      message(FATAL_ERROR "${TOOL} ${arguments}: exit code ${code}, expected 0 and the usage on stdout\nstdout: ${out}\nstderr: ${err}")
    endif()
  elseif(code STREQUAL "0" OR NOT err MATCHES "usage: " OR NOT code MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${TOOL} ${arguments}: exit code ${code}, expected a refusal with the usage on stderr\nstdout: ${out}\nstderr: ${err}")
  endif()
  file(GLOB_RECURSE written LIST_DIRECTORIES true ${WORKDIR}/*)
  if(written)
    message(FATAL_ERROR "${TOOL} ${arguments}: wrote ${written}")
  endif()
endforeach()
