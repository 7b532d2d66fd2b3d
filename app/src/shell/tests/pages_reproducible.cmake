# Assembles every shipped page again from a copy of the tree's ui/ folder under WORK and fails
# unless each is byte for byte the page in PAGES. SPECS lists "name kind source" lines, the
# source relative to TREE.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/out")
file(COPY "${TREE}/ui" DESTINATION "${WORK}/tree" PATTERN "node_modules" EXCLUDE)
file(STRINGS "${SPECS}" specs)
set(count 0)
foreach(spec IN LISTS specs)
  string(REPLACE " " ";" parts "${spec}")
  list(GET parts 0 name)
  list(GET parts 1 kind)
  list(GET parts 2 from)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DKIND=${kind} "-DSRC=${WORK}/tree/${from}" "-DOUT=${WORK}/out/${name}"
            "-DESBUILD=${ESBUILD}" "-DSOURCES=${WORK}/tree/ui/src" "-DFORMATS=${FORMATS}" -P "${ASSEMBLE}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "assembling ${name} again failed")
  endif()
  file(SHA256 "${WORK}/out/${name}" again)
  file(SHA256 "${PAGES}/${name}" built)
  if(NOT again STREQUAL built)
    message(FATAL_ERROR "${name} differs between two builds of the same tree")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 7)
  message(FATAL_ERROR "only ${count} pages were compared")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${count} pages are the same in both builds")
