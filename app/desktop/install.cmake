# What the desktop expects of an installed program: the two executables, the desktop entry, the
# AppStream metainfo and the icons in the hicolor theme; a Debian package of them by CPack; and
# the checks that the desktop files are valid and that the entry names the window's class.
include(GNUInstallDirs)

set(corvane_app_id org.corvane.Corvane)
set(corvane_desktop_dir ${CMAKE_CURRENT_LIST_DIR})
set(corvane_icon_dir ${PROJECT_SOURCE_DIR}/app/icons)

install(TARGETS corvane-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET corvane)
  install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${corvane_desktop_dir}/${corvane_app_id}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${corvane_desktop_dir}/${corvane_app_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${corvane_icon_dir}/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${corvane_app_id}.png)
endforeach()
install(FILES ${corvane_icon_dir}/${corvane_app_id}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package: `cpack` in the build folder (tools/dev.sh package). Its library
# dependencies are read from the executables by dpkg-shlibdeps. Installing builds nothing, so a
# package needs only the two programs built, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <corvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Study tool for Open-Face Chinese poker and Taiwanese poker")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane values every placement of an Open-Face Chinese poker hand by Monte-Carlo\n\
rollouts, deals and grades training hands, solves Fantasyland hands, keeps a local\n\
library of solved scenarios and ranks the sets of a Taiwanese poker hand.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY corvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `corvane serve --open` opens the user's browser through the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_FILE_NAME_IGNORED ON)
include(CPack)

find_program(CORVANE_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(CORVANE_DESKTOP_FILE_VALIDATE)
  add_test(NAME desktop_entry_valid
    COMMAND ${CORVANE_DESKTOP_FILE_VALIDATE} ${corvane_desktop_dir}/${corvane_app_id}.desktop)
  set_tests_properties(desktop_entry_valid PROPERTIES LABELS desktop)
endif()
find_program(CORVANE_APPSTREAMCLI appstreamcli)
if(CORVANE_APPSTREAMCLI)
  add_test(NAME desktop_metainfo_valid
    COMMAND ${CORVANE_APPSTREAMCLI} validate --no-net ${corvane_desktop_dir}/${corvane_app_id}.metainfo.xml)
  set_tests_properties(desktop_metainfo_valid PROPERTIES LABELS desktop)
endif()
# The icons the entry and the theme name are there, at the size their folder says.
find_program(CORVANE_FILE file)
if(CORVANE_FILE)
  add_test(NAME desktop_icons
    COMMAND sh ${corvane_desktop_dir}/tests/icons.sh ${corvane_icon_dir} ${corvane_app_id})
  set_tests_properties(desktop_icons PROPERTIES LABELS desktop)
endif()
# The entry's StartupWMClass is the class of the real window, so the desktop groups the window
# under its entry: read with xprop on a virtual display.
find_program(CORVANE_XPROP xprop)
find_program(CORVANE_XVFB Xvfb)
if(TARGET corvane AND CORVANE_XPROP AND CORVANE_XVFB)
  add_test(NAME desktop_wm_class
    COMMAND sh ${corvane_desktop_dir}/tests/wm_class.sh $<TARGET_FILE:corvane>
            ${corvane_desktop_dir}/${corvane_app_id}.desktop)
  set_tests_properties(desktop_wm_class PROPERTIES LABELS "desktop;shell" TIMEOUT 120)
endif()
