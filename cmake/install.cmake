# What `cmake --install` puts where (GNU layout): the two programs, the desktop entry, the
# icon, the AppStream metainfo and the manual pages, the service unit and the example udev
# rule; and the icon resource of a Windows build.
include(GNUInstallDirs)

set(THERMAVIK_HOMEPAGE "https://www.tovanta.example" CACHE STRING
  "Home page named in the AppStream metainfo; the screenshot is published under it")
# The day this version was made; moves with the version in CMakeLists.txt.
set(THERMAVIK_RELEASE_DATE "2026-12-22")
set(THERMAVIK_APPSTREAM_ID "example.tovanta.thermavik")

set(data ${PROJECT_SOURCE_DIR}/data)
set(generated ${PROJECT_BINARY_DIR}/data)
configure_file(${data}/${THERMAVIK_APPSTREAM_ID}.metainfo.xml.in
  ${generated}/${THERMAVIK_APPSTREAM_ID}.metainfo.xml @ONLY)

# Manual pages go out compressed, as Debian's policy wants them.
find_program(GZIP gzip)
set(man_pages)
foreach(page thermavik.1 thermavik-board.1)
  configure_file(${data}/man/${page} ${generated}/${page} @ONLY)
  if(GZIP)
    add_custom_command(OUTPUT ${generated}/${page}.gz
      COMMAND ${GZIP} -9n -c ${generated}/${page} > ${generated}/${page}.gz
      DEPENDS ${generated}/${page} VERBATIM)
    list(APPEND man_pages ${generated}/${page}.gz)
  else()
    list(APPEND man_pages ${generated}/${page})
  endif()
endforeach()
add_custom_target(thermavik_man_pages ALL DEPENDS ${man_pages})

install(TARGETS thermavik-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(THERMAVIK_GUI)
  install(TARGETS thermavik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${data}/thermavik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${data}/thermavik.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${generated}/${THERMAVIK_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The monitor without a window as a service of systemd, one instance a board, in the folder
# Debian's systemd reads units from (under the prefix: /usr/lib/systemd/system).
if(THERMAVIK_GUI AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(THERMAVIK_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
  set(THERMAVIK_SERVICE_UNIT ${generated}/thermavik@.service)
  configure_file(${data}/systemd/thermavik@.service.in ${THERMAVIK_SERVICE_UNIT} @ONLY)
  install(FILES ${THERMAVIK_SERVICE_UNIT} DESTINATION lib/systemd/system)
  # Every board of the computer in one monitor.
  set(THERMAVIK_BOARDS_UNIT ${generated}/thermavik-boards.service)
  configure_file(${data}/systemd/thermavik-boards.service.in ${THERMAVIK_BOARDS_UNIT} @ONLY)
  install(FILES ${THERMAVIK_BOARDS_UNIT} DESTINATION lib/systemd/system)
  install(FILES ${data}/udev/60-thermavik.rules DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

if(UNIX)
  include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)
endif()

# Windows shows the program with the icon from its resources, and the version of each program
# in Explorer. The resources are compiled in every Windows build, so a cross build without the
# window still checks them.
if(WIN32)
  enable_language(RC)
  add_library(thermavik_windows_icon OBJECT ${data}/windows/thermavik.rc)
  function(thermavik_version_resource target description)
    set(THERMAVIK_RC_NAME ${target})
    set(THERMAVIK_RC_DESCRIPTION ${description})
    configure_file(${data}/windows/version.rc.in ${generated}/${target}-version.rc @ONLY)
    target_sources(${target} PRIVATE ${generated}/${target}-version.rc)
  endfunction()
  thermavik_version_resource(thermavik-board "Thermavik board simulator")
  if(THERMAVIK_GUI)
    target_link_libraries(thermavik PRIVATE thermavik_windows_icon)
    thermavik_version_resource(thermavik "Thermavik temperature monitor")
    # A window program: no console opens beside it (stderr still goes where it is sent).
    set_target_properties(thermavik PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endif()
