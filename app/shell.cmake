# The window shell: the embedder (a build-time tool), the embedded page tables, the `corvane`
# executable and its test build `corvane-test`, which WebKitWebDriver can drive.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CORVANE_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(CORVANE_WEBVIEW IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

set(CORVANE_UI_DIR ${PROJECT_SOURCE_DIR}/ui)

add_executable(corvane_embed src/embed/embed_files.cpp)
target_include_directories(corvane_embed PRIVATE src/shell)
target_link_libraries(corvane_embed PRIVATE PkgConfig::CORVANE_BROTLI)

# corvane_embed_table(OUT SYMBOL URL_PATH=FILE...): a generated C++ table of brotli streams.
function(corvane_embed_table out symbol)
  set(files)
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" eq)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${pair}" ${start} -1 file)
    list(APPEND files ${file})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND corvane_embed ${out} ${symbol} ${ARGN}
    DEPENDS corvane_embed ${files}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()

set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${gen})

# The formats as the pages know them, from the engine's rule sets.
add_executable(corvane_format_table src/embed/format_table.cpp)
target_link_libraries(corvane_format_table PRIVATE ofc_engine nlohmann_json::nlohmann_json)
add_custom_command(OUTPUT ${gen}/formats.json
  COMMAND corvane_format_table ${gen}/formats.json
  DEPENDS corvane_format_table
  COMMENT "Generating the format table of the pages"
  VERBATIM)

# The pages the program serves, each assembled into ${CORVANE_PAGES_DIR} from its sources under
# ui/src: a screen folder (page.html and its main.js bundled inline), a script bundled from its
# module, or a file as it stands. A page whose source is missing stops the configure step with
# the page's name: the program never ships without one of its pages.
find_program(CORVANE_ESBUILD esbuild REQUIRED)
set(CORVANE_PAGES_DIR ${CMAKE_CURRENT_BINARY_DIR}/pages)
file(MAKE_DIRECTORY ${CORVANE_PAGES_DIR})
set(src ${CORVANE_UI_DIR}/src)
file(GLOB_RECURSE corvane_page_sources CONFIGURE_DEPENDS ${src}/*.js ${src}/*.html ${src}/*.css)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_UI_DIR} ${src})

# shipped name, then its source under ui/src
set(corvane_page_table
  index.html index
  appbar.js appbar/appbar.js
  appbar.css appbar/appbar.css
  trainer.html solver
  library.html library
  practice-trainer.js library/practice-trainer.js
  taiwanese.html taiwanese
  review.html review)
set(corvane_pages)
set(corvane_page_files)
set(corvane_page_specs "")
while(corvane_page_table)
  list(POP_FRONT corvane_page_table name from)
  set(out ${CORVANE_PAGES_DIR}/${name})
  if(EXISTS ${src}/${from}/page.html)
    set(kind page)
    set(from ${src}/${from})
    set(dep ${from}/page.html)
  elseif(EXISTS ${src}/${from} AND NOT IS_DIRECTORY ${src}/${from} AND name MATCHES "[.]js$")
    set(kind script)
    set(from ${src}/${from})
    set(dep ${from})
  elseif(EXISTS ${src}/${from} AND NOT IS_DIRECTORY ${src}/${from})
    set(kind copy)
    set(from ${src}/${from})
    set(dep ${from})
  else()
    message(FATAL_ERROR "The page ${name} has no source: ui/src/${from} is neither a screen folder with its page.html nor a file.")
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DSRC=${from} -DOUT=${out} -DESBUILD=${CORVANE_ESBUILD}
            -DSOURCES=${src} -DFORMATS=${gen}/formats.json -P ${CMAKE_CURRENT_SOURCE_DIR}/assemble_page.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assemble_page.cmake ${gen}/formats.json ${corvane_page_sources} ${dep}
    COMMENT "Assembling ${name}"
    VERBATIM)
  list(APPEND corvane_pages "/${name}=${out}")
  list(APPEND corvane_page_files ${out})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${from})
  string(APPEND corvane_page_specs "${name} ${kind} ${rel}\n")
endwhile()
add_custom_target(corvane_pages DEPENDS ${corvane_page_files})
file(WRITE ${gen}/page_specs.txt "${corvane_page_specs}")

# The shipped pages depend on their sources only: assembled again from a copy of the tree in
# another folder, every page is byte for byte the one the build embeds.
add_test(NAME shell_pages_reproducible
  COMMAND ${CMAKE_COMMAND} -DSPECS=${gen}/page_specs.txt -DTREE=${PROJECT_SOURCE_DIR} -DPAGES=${CORVANE_PAGES_DIR}
          -DESBUILD=${CORVANE_ESBUILD} -DFORMATS=${gen}/formats.json -DASSEMBLE=${CMAKE_CURRENT_SOURCE_DIR}/assemble_page.cmake
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/pages-again -P ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/tests/pages_reproducible.cmake)
set_tests_properties(shell_pages_reproducible PROPERTIES LABELS shell TIMEOUT 60)
corvane_embed_table(${gen}/product_pages.cpp product_pages ${corvane_pages})
corvane_embed_table(${gen}/bridge_script.cpp bridge_script "/host-bridge.js=${CORVANE_UI_DIR}/host-bridge.js")
# The window's icons (the .ico and .icns forms belong to other desktops).
corvane_embed_table(${gen}/window_icons.cpp window_icons
  "/icons/32x32.png=${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.png"
  "/icons/128x128.png=${CMAKE_CURRENT_SOURCE_DIR}/icons/128x128.png")

# What needs no toolkit: the page store, the bridge texts and the export's request and write,
# with their unit tests.
add_library(corvane_shell_text STATIC src/shell/pages.cpp src/shell/bridge_text.cpp src/shell/export_file.cpp
  ${gen}/product_pages.cpp ${gen}/bridge_script.cpp ${gen}/window_icons.cpp)
target_include_directories(corvane_shell_text PUBLIC src/shell)
target_link_libraries(corvane_shell_text PUBLIC corvane_lib PkgConfig::CORVANE_BROTLI nlohmann_json::nlohmann_json)

# Pure code: also run under the sanitizers with the engine tests.
corvane_engine_test(shell_tests src/shell/tests/pages_test.cpp src/shell/tests/bridge_text_test.cpp
  src/shell/tests/export_file_test.cpp)
target_link_libraries(shell_tests PRIVATE corvane_shell_text)
target_compile_definitions(shell_tests PRIVATE CORVANE_PAGES_DIR="${CORVANE_PAGES_DIR}")

# corvane serve: the pages and the command core over HTTP (cpp-httplib), for a browser. No
# toolkit: it builds and runs without GTK.
pkg_check_modules(CORVANE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
corvane_embed_table(${gen}/browser_transport.cpp browser_transport
  "/host-bridge-http.js=${CORVANE_UI_DIR}/host-bridge-http.js")
add_library(corvane_serve STATIC src/serve/serve.cpp src/serve/serve_guard.cpp ${gen}/browser_transport.cpp)
target_include_directories(corvane_serve PUBLIC src/serve)
target_link_libraries(corvane_serve PUBLIC corvane_shell_text corvane_lib_internals PkgConfig::CORVANE_HTTPLIB)

corvane_engine_test(serve_tests src/serve/tests/serve_guard_test.cpp)
target_link_libraries(serve_tests PRIVATE corvane_serve)

if(NOT CORVANE_WEBVIEW_FOUND)
  message(STATUS "GTK 3 or WebKitGTK 4.1 not found: the window is not built")
  return()
endif()

add_library(corvane_shell STATIC src/shell/shell.cpp src/shell/event_pump.cpp src/shell/window_look.cpp)
target_link_libraries(corvane_shell PUBLIC corvane_shell_text corvane_lib PkgConfig::CORVANE_WEBVIEW)

add_executable(corvane src/shell/main.cpp)
target_link_libraries(corvane PRIVATE corvane_shell corvane_serve)

# Test-only pages: a stand-in screen with a sticky header under the navigation bar, a screen
# under an upper-case name, a page that loads the bar's script after it has loaded, and probes
# for the bridge. They are compiled into corvane-test only.
set(t ${CORVANE_UI_DIR}/tests/pages)
corvane_embed_table(${gen}/test_pages.cpp test_pages
  "/TAIWANESE.HTML=${CORVANE_PAGES_DIR}/taiwanese.html"
  "/header.html=${t}/screen.html"
  "/late-bar.html=${t}/late-bar.html"
  "/probe.html=${t}/probe.html")
corvane_embed_table(${gen}/test_hook.cpp test_hook "/test-hook.js=${CORVANE_UI_DIR}/tests/hook/test-hook.js")
add_executable(corvane-test src/shell/test_main.cpp ${gen}/test_pages.cpp ${gen}/test_hook.cpp)
target_link_libraries(corvane-test PRIVATE corvane_shell corvane_serve)

# Without any display the program cannot open its screens: it says so and exits with 1.
add_test(NAME shell_no_display
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/tests/no_display.sh $<TARGET_FILE:corvane>)
set_tests_properties(shell_no_display PROPERTIES LABELS shell TIMEOUT 60)

# One window per user: a second start hands over to the first.
add_test(NAME shell_single_instance
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/tests/single_instance.sh $<TARGET_FILE:corvane>)
set_tests_properties(shell_single_instance PROPERTIES LABELS shell TIMEOUT 150)

# The page's process killed under the window: the window stays and loads the page again.
add_test(NAME shell_page_crash
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/tests/on_display.sh
          sh ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/tests/page_crash.sh $<TARGET_FILE:corvane>)
set_tests_properties(shell_page_crash PROPERTIES LABELS shell TIMEOUT 120)

# The window's look in a real web view on a virtual display: the background before a page
# paints, and the application's own dialogs for a page's alert, confirm and prompt.
add_executable(window_look_probe src/shell/tests/window_look_probe.cpp src/shell/window_look.cpp)
target_include_directories(window_look_probe PRIVATE src/shell)
target_link_libraries(window_look_probe PRIVATE PkgConfig::CORVANE_WEBVIEW)
add_test(NAME shell_window_look
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/tests/on_display.sh $<TARGET_FILE:window_look_probe>)
set_tests_properties(shell_window_look PROPERTIES LABELS shell TIMEOUT 120)
