# The layers the build states, checked. Each library lists its headers with its sources, so a
# header's library is known; a file of a library may include only headers of that library and
# of the libraries it links, directly or through others. A second check links every object of
# each library into a program of its own, with nothing but what the library links: a function
# it calls from a library above it is then missing, even where the headers were inline.
#
# A library's files the build does not pick here (another system's, another option's) are in
# its THERMAVIK_UNBUILT_SOURCES and checked all the same; a program is checked as a library of
# its own main.cpp. Every file under src/ must be in one of them, except under the folders
# named after UNBUILT, which this configuration does not build at all. Each folder is one
# library, and the folders' includes run one way.
#
#   thermavik_check_layers(TARGET... [UNBUILT FOLDER...])

function(_thermavik_link_closure target out)
  set(seen ${${out}})
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(link MATCHES "^thermavik_" AND NOT link IN_LIST seen)
      list(APPEND seen ${link})
      _thermavik_link_closure(${link} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(thermavik_check_layers)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "UNBUILT")
  set(manifest "")
  foreach(library IN LISTS arg_UNPARSED_ARGUMENTS)
    get_target_property(sources ${library} SOURCES)
    get_target_property(unbuilt ${library} THERMAVIK_UNBUILT_SOURCES)
    if(unbuilt)
      list(APPEND sources ${unbuilt})
    endif()
    set(closure "")
    _thermavik_link_closure(${library} closure)
    list(JOIN sources "," sources)
    list(JOIN closure "," closure)
    string(APPEND manifest "${library}|${sources}|${closure}\n")

    get_target_property(type ${library} TYPE)
    if(NOT CMAKE_CROSSCOMPILING AND type STREQUAL "STATIC_LIBRARY")
      set(check ${library}_links_alone)
      add_executable(${check} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/links_alone.cpp)
      target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
      list(APPEND checks ${check})
    endif()
  endforeach()
  set(file ${PROJECT_BINARY_DIR}/layers.txt)
  file(WRITE ${file} "${manifest}")
  list(JOIN arg_UNBUILT "," unbuilt)
  add_test(NAME Layers.EachLibraryIncludesOnlyWhatItLinks
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${file} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      "-DUNBUILT=${unbuilt}"
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  # The check itself: manifests where libraries reach above themselves, where a file is in no
  # library, where a folder is split or a library spread, and where folders include each other
  # must fail and name each. The Windows file is read wherever the check runs. "tree" cases read
  # the project's own files; "fixture" cases the small tree in cmake/layers_fixture.
  set(cases
    "ALibraryThatReachesAboveItselfIsFound|tree|thermavik_ui: src/ui/trend_chart.cpp includes core/monitor.h of thermavik_core, which thermavik_ui does not link"
    "AWindowsFileThatReachesAboveItselfIsFound|tree|thermavik_platform_port: src/platform/port/comm_messages_win.cpp includes os/comm_errors.h of thermavik_os, which thermavik_platform_port does not link"
    "AFileInNoLibraryIsFound|tree|src/board/main.cpp is in no library"
    "AFolderSplitBetweenLibrariesIsFound|fixture|src/window/ is split between fixture_window and fixture_layout"
    "ALibrarySpreadOverFoldersIsFound|fixture|fixture_state holds files of two folders: src/state/ and src/other/"
    "FoldersThatIncludeEachOtherAreFound|fixture|folders include each other: (state -> window -> state|window -> state -> window)")
  set(others app,core,history,options,os,outputs,platform,program,serial,telemetry,ui,widgets,main.cpp)
  set(fixture ${PROJECT_SOURCE_DIR}/cmake/layers_fixture)
  foreach(case IN LISTS cases)
    string(REGEX REPLACE "^([^|]+)\\|([^|]+)\\|(.*)$" "\\1;\\2;\\3" case "${case}")
    list(GET case 0 name)
    list(GET case 1 where)
    list(GET case 2 message)
    if(where STREQUAL "tree")
      set(args -DMANIFEST=${PROJECT_SOURCE_DIR}/cmake/layers_violation.txt
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DUNBUILT=${others}")
    else()
      set(args -DMANIFEST=${fixture}/layers.txt -DSOURCE_DIR=${fixture})
    endif()
    add_test(NAME Layers.${name}
      COMMAND ${CMAKE_COMMAND} ${args} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
    set_tests_properties(Layers.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${message}")
  endforeach()
  if(checks)
    add_custom_target(thermavik_links_alone ALL DEPENDS ${checks})
  endif()
endfunction()
