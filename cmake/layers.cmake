# The layers the build states, checked. Each library lists its headers with its sources, so a
# header's library is known; a file of a library may include only headers of that library and
# of the libraries it links, directly or through others. A second check links every object of
# each library into a program of its own, with nothing but what the library links: a function
# it calls from a library above it is then missing, even where the headers were inline.
#
#   thermavik_check_layers(LIBRARY...)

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
  set(manifest "")
  foreach(library IN LISTS ARGN)
    get_target_property(sources ${library} SOURCES)
    set(closure "")
    _thermavik_link_closure(${library} closure)
    list(JOIN sources "," sources)
    list(JOIN closure "," closure)
    string(APPEND manifest "${library}|${sources}|${closure}\n")

    if(NOT CMAKE_CROSSCOMPILING)
      set(check ${library}_links_alone)
      add_executable(${check} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/links_alone.cpp)
      target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
      list(APPEND checks ${check})
    endif()
  endforeach()
  set(file ${PROJECT_BINARY_DIR}/layers.txt)
  file(WRITE ${file} "${manifest}")
  add_test(NAME Layers.EachLibraryIncludesOnlyWhatItLinks
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${file} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  # The check itself: a manifest where a library reaches above itself must fail.
  add_test(NAME Layers.ALibraryThatReachesAboveItselfIsFound
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_SOURCE_DIR}/cmake/layers_violation.txt
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(Layers.ALibraryThatReachesAboveItselfIsFound PROPERTIES
    PASS_REGULAR_EXPRESSION "thermavik_ui: src/ui/trend_chart.cpp includes core/monitor.h of thermavik_model, which thermavik_ui does not link")
  if(checks)
    add_custom_target(thermavik_links_alone ALL DEPENDS ${checks})
  endif()
endfunction()
