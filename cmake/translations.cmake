# The texts the program adds beyond the window's own, in English and Chinese: the .ts files
# in translations/ compiled with Qt's lrelease of the build's host (a Windows build uses the
# host's too) and built into the platform library as the resources :/i18n/thermavik_*.qm;
# for Windows also Qt's own, :/i18n/qtbase_*.qm.
#
#   cmake --build build --target thermavik_update_translations
# reads the sources again for new texts (every call of `translate("Context", "text")`, and
# Qt's own tr and translate), to be translated in both files.

set(THERMAVIK_LANGUAGES en zh_CN)
set(qt_tool_hints /usr/lib/qt6/bin)
if(QT_HOST_PATH)
  list(PREPEND qt_tool_hints ${QT_HOST_PATH}/lib/qt6/bin ${QT_HOST_PATH}/bin)
endif()
find_program(THERMAVIK_LRELEASE NAMES lrelease-qt6 lrelease HINTS ${qt_tool_hints}
  NO_CMAKE_FIND_ROOT_PATH)
find_program(THERMAVIK_LUPDATE NAMES lupdate-qt6 lupdate HINTS ${qt_tool_hints}
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT THERMAVIK_LRELEASE)
  message(FATAL_ERROR "Qt's lrelease is missing: install qt6-l10n-tools (tools/ensure-packages)")
endif()

set(translation_files)
set(qm_files)
set(qm_folder ${PROJECT_BINARY_DIR}/i18n)
foreach(language IN LISTS THERMAVIK_LANGUAGES)
  set(ts ${PROJECT_SOURCE_DIR}/translations/thermavik_${language}.ts)
  set(qm ${qm_folder}/thermavik_${language}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qm_folder}
    COMMAND ${THERMAVIK_LRELEASE} -silent -nounfinished ${ts} -qm ${qm}
    DEPENDS ${ts} VERBATIM)
  list(APPEND translation_files ${ts})
  list(APPEND qm_files ${qm})
endforeach()
qt_add_resources(thermavik_platform_desktop "translations" PREFIX "/i18n" BASE ${qm_folder}
  FILES ${qm_files})

# Qt's own texts (its dialogs) in the same languages but English, Qt's own: on Linux the
# system's (qt6-translations-l10n); the Qt built for Windows has none, so the program carries
# the host's, as :/i18n/qtbase_*.qm.
if(WIN32)
  find_path(THERMAVIK_QT_TRANSLATIONS qtbase_zh_CN.qm
    HINTS ${QT_HOST_PATH}/share/qt6/translations /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT THERMAVIK_QT_TRANSLATIONS)
    message(FATAL_ERROR "Qt's translations are missing: install qt6-translations-l10n "
      "(tools/ensure-packages windows-qt)")
  endif()
  set(qt_qm_files)
  foreach(language IN LISTS THERMAVIK_LANGUAGES)
    if(NOT language STREQUAL "en")
      list(APPEND qt_qm_files ${THERMAVIK_QT_TRANSLATIONS}/qtbase_${language}.qm)
    endif()
  endforeach()
  qt_add_resources(thermavik_platform_desktop "qt_translations" PREFIX "/i18n"
    BASE ${THERMAVIK_QT_TRANSLATIONS} FILES ${qt_qm_files})
endif()

if(THERMAVIK_LUPDATE)
  add_custom_target(thermavik_update_translations
    COMMAND ${THERMAVIK_LUPDATE} -silent -locations none -extensions cpp,h src
      -ts ${translation_files}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
endif()
