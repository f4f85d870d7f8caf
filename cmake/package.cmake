# The Debian package (tools/package builds it): the install rules' files under /usr, Depends
# worked out by dpkg-shlibdeps from the libraries actually linked, and Recommends for what the
# window uses without linking it: the fonts its texts are drawn in and the bell of the sound
# theme.
set(THERMAVIK_MAINTAINER "The Thermavik developers <thermavik@tovanta.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME thermavik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${THERMAVIK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "temperature monitor for an acquisition board on a serial port")
set(CPACK_PACKAGE_DESCRIPTION
  "Thermavik listens, receive-only, on a serial port (57600 bit/s, 8N1) to a
temperature acquisition board and shows the board model, the sensor ID, the
temperature in large type and a trend chart with its limit lines in one
window. It raises high and low alarms with a blinking indicator and a beep,
and watches the link for silence and damaged frames.
.
The package also holds thermavik-board, a simulator of the board that writes
its stream to a pseudo-terminal or a serial port.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${THERMAVIK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-arphic-uming, fonts-arphic-ukai, fonts-liberation, fonts-dejavu-core, sound-theme-freedesktop, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# Debian wants a copyright file and a changelog beside every package's documentation.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date_ok "${THERMAVIK_RELEASE_DATE}")
if(NOT date_ok)
  message(FATAL_ERROR "THERMAVIK_RELEASE_DATE must be YYYY-MM-DD, not ${THERMAVIK_RELEASE_DATE}")
endif()
execute_process(COMMAND date -u -R -d "${THERMAVIK_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE THERMAVIK_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${data}/debian/copyright.in ${generated}/copyright @ONLY)
configure_file(${data}/debian/changelog.in ${generated}/changelog @ONLY)
if(GZIP)
  add_custom_command(OUTPUT ${generated}/changelog.gz
    COMMAND ${GZIP} -9n -c ${generated}/changelog > ${generated}/changelog.gz
    DEPENDS ${generated}/changelog VERBATIM)
  add_custom_target(thermavik_changelog ALL DEPENDS ${generated}/changelog.gz)
  install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
