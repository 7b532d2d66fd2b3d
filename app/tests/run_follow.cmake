# corvane-run and the generator: the set-up hook forwards statuses as events, --follow keeps the
# runner alive until the started job's end is printed, and the job's solution is then listed by
# the library routes of a new runner.
#   -DRUNNER=<corvane-run> -DDATA=<fresh folder>
file(REMOVE_RECURSE "${DATA}")
file(MAKE_DIRECTORY "${DATA}")

# A small job: one blind hand on the smallest plan, solved by the rollout engine.
set(start "{\"request\":{\"url\":\"/api/generate\",\"method\":\"POST\",\"body\":{\"name\":\"NAME\",\"mode\":\"pineapple\",\"scope\":\"blind\",\"blind\":1,\"after\":0,\"samples\":50,\"screenSamples\":10,\"stageSamples\":20}}}")

function(run_runner name out_var err_var)
  string(REPLACE "NAME" "${name}" request "${start}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME "APPDATA=${DATA}"
            "${RUNNER}" ${ARGN} library_api "${request}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: exit status ${status}\nstdout: ${out}\nstderr: ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

set(status_line "{\"event\":\"generation-status\",\"payload\":{")

# Without --follow: the reply shows the running job and the runner ends with it; the start's
# status was already printed as an event.
run_runner(once out err)
if(NOT out MATCHES "\"database\":\"once.sqlite\"" OR NOT out MATCHES "\"running\":true")
  message(FATAL_ERROR "once: the reply is not the running job's status: ${out}")
endif()
string(FIND "${err}" "${status_line}" first)
if(first EQUAL -1 OR NOT err MATCHES "\"running\":true")
  message(FATAL_ERROR "once: no start status on stderr: ${err}")
endif()

# With --follow: every status up to the job's end, which is the last line printed. The job writes
# the default library, which the next runner reads.
run_runner(Library out err --follow --processors 2)
string(REGEX MATCHALL "[^\n]+" lines "${err}")
list(LENGTH lines count)
if(count LESS 2)
  message(FATAL_ERROR "followed: expected the start and the end status: ${err}")
endif()
list(GET lines 0 begin)
list(GET lines -1 end)
foreach(line IN ITEMS "${begin}" "${end}")
  string(FIND "${line}" "${status_line}" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "followed: not a status event: ${line}")
  endif()
endforeach()
if(NOT begin MATCHES "\"running\":true" OR NOT begin MATCHES "\"database\":\"Library.sqlite\"")
  message(FATAL_ERROR "followed: the first status is not the start: ${begin}")
endif()
if(NOT end MATCHES "\"running\":false" OR NOT end MATCHES "\"finishedAt\":\"[0-9]+\""
   OR NOT end MATCHES "\"exitCode\":0" OR NOT end MATCHES "\"completedBlind\":1,"
   OR NOT end MATCHES "Generation finished.\"\\]")
  message(FATAL_ERROR "followed: the last status is not the job's successful end: ${end}")
endif()
if(NOT err MATCHES "\"completed\":1,")
  message(FATAL_ERROR "followed: no status counted the commit: ${err}")
endif()

# The committed hand, listed through the runner.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME "APPDATA=${DATA}"
          "${RUNNER}" library_api "{\"request\":{\"url\":\"/api/solutions\"}}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT out MATCHES "\"heroKey\":\"2h Jh 2c Jc Jd\""
   OR NOT out MATCHES "\"scenarioType\":\"blind\"" OR NOT out MATCHES "\"seed\":20365532")
  message(FATAL_ERROR "list: exit status ${status}\nstdout: ${out}\nstderr: ${err}")
endif()

# With --follow but no job: the runner ends with the reply.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME "APPDATA=${DATA}"
          "${RUNNER}" --follow cancel_solve "{\"panel\":\"trainer\"}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT out STREQUAL "null\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "no job: exit status ${status}\nstdout: ${out}\nstderr: ${err}")
endif()
