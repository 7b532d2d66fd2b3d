# Runs corvane-run on one golden request and compares its exit status, stdout and stderr exactly.
#   -DRUNNER=<path> -DCASE=<testdata/runner/NAME> -DWORK=<scratch folder>
# NAME.request holds the command on its first line, the exit status on the second and, on the
# third, the arguments as JSON text (no third line: the runner is called without arguments).
# NAME.stdout and NAME.stderr hold what the runner must print. The runner sees a fixed
# environment: an empty data folder, no locale and a single processor. With the environment
# variable CORVANE_UPDATE_GOLDENS=1 the goldens are written instead of compared.
file(READ ${CASE}.request request)
# Split by hand: the arguments may hold brackets, which a CMake list would not keep apart.
string(FIND "${request}" "\n" end)
string(SUBSTRING "${request}" 0 ${end} command)
math(EXPR start "${end} + 1")
string(SUBSTRING "${request}" ${start} -1 rest)
string(FIND "${rest}" "\n" end)
set(args "")
if(end EQUAL -1)
  set(expected_status "${rest}")
else()
  string(SUBSTRING "${rest}" 0 ${end} expected_status)
  math(EXPR start "${end} + 1")
  string(SUBSTRING "${rest}" ${start} -1 args)
  string(REGEX REPLACE "\n$" "" args "${args}")
endif()

# One argument, passed as it is, or none at all.
set(args_list)
if(NOT args STREQUAL "")
  set(args_list "${args}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=APPDATA --unset=XDG_DATA_HOME --unset=LANG
          --unset=LC_ALL HOME=${WORK}/home ${RUNNER} --processors 1 ${command} ${args_list}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

if("$ENV{CORVANE_UPDATE_GOLDENS}" STREQUAL "1")
  file(WRITE ${CASE}.stdout "${out}")
  file(WRITE ${CASE}.stderr "${err}")
  if(NOT status STREQUAL expected_status)
    message(WARNING "${CASE}: exit status ${status}, the request says ${expected_status}")
  endif()
  return()
endif()

file(READ ${CASE}.stdout want_out)
file(READ ${CASE}.stderr want_err)
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "exit status ${status}, expected ${expected_status}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT out STREQUAL want_out)
  message(FATAL_ERROR "stdout differs\nexpected: ${want_out}\nactual:   ${out}")
endif()
if(NOT err STREQUAL want_err)
  message(FATAL_ERROR "stderr differs\nexpected: ${want_err}\nactual:   ${err}")
endif()
