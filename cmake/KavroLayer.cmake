# kavro_layer_headers(<target> <headers...>)
#
# Lets the target, and whoever links it, include the given headers of the current
# folder by their path from the source root ("factory/factory_access.h"), and no other
# file of the tree: each header is reached through a one-line forwarder in a folder of
# the target's own under the build tree. So a file that includes a header of a layer it
# does not link fails to build. Files of one folder still include each other directly;
# an include that would reach another folder from there ("../x.h", or "sub/x.h" of a
# sub-folder that is a layer of its own) fails the configuration instead, and so does a
# circle of includes among the folder's headers.
function(kavro_layer_headers target)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    set(sources)
  endif()
  foreach(file IN LISTS sources ARGN)
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    if(NOT EXISTS ${file} OR NOT file MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    file(STRINGS ${file} includes REGEX "^#include \"[^\"]*/[^\"]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(included MATCHES "^\\.\\./" OR EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${included})
        message(FATAL_ERROR "${file} includes \"${included}\" by a path relative to its "
                            "folder: include another layer's header by its path from the source "
                            "root, and link that layer")
      endif()
    endforeach()
  endforeach()
  kavro_refuse_include_circles()
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header IN LISTS ARGN)
    file(CONFIGURE OUTPUT ${root}/${folder}/${header}
         CONTENT "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n" @ONLY)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Fails the configuration when headers of the current folder include each other in a
# circle. Takes out, again and again, each header that includes none of those left: those
# left at the end are in a circle or include one.
function(kavro_refuse_include_circles)
  file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  foreach(header IN LISTS headers)
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${header} includes REGEX "^#include \"[^\"/]*\"")
    set(uses_${header})
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(included IN_LIST headers)
        list(APPEND uses_${header} ${included})
      endif()
    endforeach()
  endforeach()
  set(left ${headers})
  set(progress TRUE)
  while(progress)
    set(progress FALSE)
    foreach(header IN LISTS left)
      set(free TRUE)
      foreach(used IN LISTS uses_${header})
        if(used IN_LIST left)
          set(free FALSE)
        endif()
      endforeach()
      if(free)
        list(REMOVE_ITEM left ${header})
        set(progress TRUE)
      endif()
    endforeach()
  endwhile()
  if(left)
    list(JOIN left ", " circle)
    message(FATAL_ERROR "headers of ${CMAKE_CURRENT_SOURCE_DIR} include each other in a "
                        "circle: ${circle}")
  endif()
endfunction()
