# Fails when a file of a layer of hoardex-leaks includes a header of the tree by a path
# ("../gather/report_collector.h"): that would pass by the include folders, which are
# what keeps a layer to the headers of its own folder and of the layers below it. The
# one path allowed is the module's header of the report's texts.
# Usage: cmake -DFOLDERS=<folder|folder|...> -P includes_by_name.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed "log/report_texts.h")
string(REPLACE "|" ";" folders "${FOLDERS}")
foreach(folder IN LISTS folders)
  file(GLOB files ${folder}/*.h ${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${include}")
      if(NOT header IN_LIST allowed)
        message(FATAL_ERROR "${file}: includes \"${header}\" by a path: a layer includes "
                            "by name the headers of its folder and of the layers below")
      endif()
    endforeach()
  endforeach()
endforeach()
