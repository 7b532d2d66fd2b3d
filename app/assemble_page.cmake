# Assembles one shipped page file from its sources (run as `cmake -P`):
#   -DKIND=page    SRC is a screen folder: its page.html, with the line `<script src="main.js"></script>`
#                  replaced by the bundle of its main.js written inline (a folder without main.js:
#                  its page.html as it stands)
#   -DKIND=script  SRC is a module: its bundle, written as a plain script file
#   -DKIND=copy    SRC is a file shipped as it stands
# with -DOUT (the shipped file), -DESBUILD (the bundler), -DSOURCES (ui/src, the folder the bundler
# runs in, so the bundle names its modules by paths inside it and two trees build the same bytes)
# and -DFORMATS (the generated format table, which the modules read as CORVANE_FORMATS).
cmake_minimum_required(VERSION 3.20)

if(KIND STREQUAL "copy")
  file(READ "${SRC}" text)
  file(WRITE "${OUT}.tmp" "${text}")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

function(bundle entry result)
  file(READ "${FORMATS}" formats)
  string(STRIP "${formats}" formats)
  file(RELATIVE_PATH rel "${SOURCES}" "${entry}")
  execute_process(
    COMMAND "${ESBUILD}" "${rel}" --bundle --format=iife --charset=utf8 --legal-comments=none
            --log-level=warning "--banner:js=\"use strict\";" "--define:CORVANE_FORMATS=${formats}"
    WORKING_DIRECTORY "${SOURCES}"
    OUTPUT_VARIABLE js
    ERROR_VARIABLE errors
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "bundling ${rel} failed:\n${errors}")
  endif()
  # The bundler writes "</script" in strings as "<\/script"; anything left would end the element.
  string(TOLOWER "${js}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the bundle of ${rel} holds \"</script\", which would end its inline element")
  endif()
  set(${result} "${js}" PARENT_SCOPE)
endfunction()

if(KIND STREQUAL "script")
  bundle("${SRC}" js)
  file(WRITE "${OUT}.tmp" "${js}")
elseif(KIND STREQUAL "page" AND NOT EXISTS "${SRC}/main.js")
  file(READ "${SRC}/page.html" html)
  file(WRITE "${OUT}.tmp" "${html}")
elseif(KIND STREQUAL "page")
  file(READ "${SRC}/page.html" html)
  set(marker "<script src=\"main.js\"></script>\n")
  string(FIND "${html}" "${marker}" first)
  string(FIND "${html}" "${marker}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${SRC}/page.html must hold the line <script src=\"main.js\"></script> once")
  endif()
  bundle("${SRC}/main.js" js)
  string(LENGTH "${marker}" marker_length)
  math(EXPR rest "${first} + ${marker_length}")
  string(SUBSTRING "${html}" 0 ${first} head)
  string(SUBSTRING "${html}" ${rest} -1 tail)
  file(WRITE "${OUT}.tmp" "${head}<script>\n${js}</script>\n${tail}")
else()
  message(FATAL_ERROR "unknown KIND ${KIND}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
