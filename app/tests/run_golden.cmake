# Runs one library_api request through corvane-run in a fresh data folder and compares its stdout,
# byte for byte, with a golden file. The data folder's path is masked as "<data>".
#   -DRUNNER=<corvane-run> -DDATA=<fresh folder> -DREQUEST=<request json> -DGOLDEN=<file>
#   [-DFIXTURE_TOOL=<library-fixture> -DFIXTURE=<description.json>]  fills <data>/Corvane first
#   [-DMASK_ELAPSED=1]  masks a fresh solve's measured time as "elapsedMs":<ms>
# The processor count is pinned to 4. On a mismatch the reply is left in <data>/actual.json. With
# the environment variable CORVANE_UPDATE_GOLDENS=1 the golden is written instead of compared.
file(REMOVE_RECURSE "${DATA}")
file(MAKE_DIRECTORY "${DATA}")
if(DEFINED FIXTURE)
  execute_process(COMMAND "${FIXTURE_TOOL}" "${DATA}/Corvane" "${FIXTURE}"
    RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the fixture was not written (${status}): ${err}")
  endif()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME "APPDATA=${DATA}"
          "${RUNNER}" --processors 4 library_api "{\"request\":${REQUEST}}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "${DATA}" "<data>" out "${out}")
if(MASK_ELAPSED)
  string(REGEX REPLACE "\"elapsedMs\":[0-9]+" "\"elapsedMs\":<ms>" out "${out}")
endif()
if("$ENV{CORVANE_UPDATE_GOLDENS}" STREQUAL "1")
  file(WRITE "${GOLDEN}" "${out}")
  return()
endif()
set(expected "<no golden file>")
if(EXISTS "${GOLDEN}")
  file(READ "${GOLDEN}" expected)
endif()
if(NOT out STREQUAL expected)
  file(WRITE "${DATA}/actual.json" "${out}")
  message(FATAL_ERROR "the reply differs from ${GOLDEN} (exit status ${status})\n"
                      "reply:    ${out}expected: ${expected}stderr: ${err}")
endif()
