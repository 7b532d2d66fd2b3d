# Runs corvane-run once and checks its exit status and its stdout.
#   -DRUNNER=<path> -DCOMMAND=<name> -DARGS=<json> -DSTATUS=<n> -DSTDOUT=<regex>
if(DEFINED ARGS)
  execute_process(COMMAND ${RUNNER} ${COMMAND} ${ARGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  execute_process(COMMAND ${RUNNER} ${COMMAND}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "stdout does not match ${STDOUT}\nstdout: ${out}\nstderr: ${err}")
endif()
