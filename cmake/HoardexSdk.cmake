# The SDK that `cmake --install` lays out and `cpack` packs (a ZIP of the Windows SDK, a
# tarball of the Linux one):
#   bin/                hoardex-leaks; Hoardex.dll, the sample factory module (Windows);
#                       their debug files
#   lib/                libhoardex.dll.a, Hoardex.lib, Hoardex.def (Windows);
#                       libhoardex.so, libkavroplatform.so, the sample factory module,
#                       their debug files, pkgconfig/hoardex.pc (Linux)
#   lib/cmake/Hoardex/  the package configuration and its version file
#   include/kavro/      the public interface; include/kavroplatform/ on Linux
#   share/doc/hoardex/  README, the sample configuration, LICENSE, CHANGELOG
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/Hoardex)
set(doc_dir share/doc/hoardex)

if(WIN32)
  # Microsoft's linker reads an import library of its own format, made from the same
  # .def file as the DLL's exports.
  find_program(KAVRO_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(def_file ${PROJECT_BINARY_DIR}/allocator/hoardex.def)
  set(msvc_import_library ${PROJECT_BINARY_DIR}/lib/Hoardex.lib)
  add_custom_command(OUTPUT ${msvc_import_library}
    COMMAND ${KAVRO_DLLTOOL} -m i386 -d ${def_file} -l ${msvc_import_library}
    DEPENDS ${def_file} VERBATIM)
  add_custom_target(hoardex_msvc_import_library ALL DEPENDS ${msvc_import_library})

  install(TARGETS hoardex RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES $<TARGET_FILE:quorvel_sample> DESTINATION bin)
  install(FILES ${msvc_import_library} DESTINATION lib)
  install(FILES ${def_file} DESTINATION lib RENAME Hoardex.def)
  set(shipped_debug_dir bin)
  set(HOARDEX_FOR_WINDOWS TRUE)
else()
  install(TARGETS hoardex kavro_platform quorvel_sample LIBRARY DESTINATION lib)
  install(FILES platform/platform.h DESTINATION include/kavroplatform)
  # platform.h, the POSIX headers it includes (followed from file to file), and the
  # listeners a host registers for debugger output.
  set(platform_headers platform.h posix/extensions.h)
  set(pending platform.h posix/extensions.h)
  while(pending)
    list(POP_FRONT pending header)
    file(STRINGS platform/${header} includes REGEX "^#include \"")
    get_filename_component(folder ${header} DIRECTORY)
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(folder)
        set(included ${folder}/${included})
      endif()
      if(included MATCHES "^windows/")
        continue()
      endif()
      if(NOT included IN_LIST platform_headers)
        list(APPEND platform_headers ${included})
        list(APPEND pending ${included})
      endif()
    endforeach()
  endwhile()
  foreach(header IN LISTS platform_headers)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES platform/${header} DESTINATION include/kavroplatform/${folder})
  endforeach()
  configure_file(cmake/hoardex.pc.in ${PROJECT_BINARY_DIR}/hoardex.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/hoardex.pc DESTINATION lib/pkgconfig)
  set(shipped_debug_dir lib)
  set(HOARDEX_FOR_WINDOWS FALSE)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(shipped hoardex quorvel_sample)
  if(NOT WIN32)
    list(APPEND shipped kavro_platform)
  endif()
  foreach(target IN LISTS shipped)
    install(FILES $<TARGET_FILE:${target}>.debug DESTINATION ${shipped_debug_dir})
  endforeach()
  install(FILES $<TARGET_FILE:hoardex_leaks>.debug DESTINATION bin)
endif()

install(DIRECTORY include/kavro DESTINATION include)

# The file names go in at generation, when they are known.
set(HOARDEX_FILE $<TARGET_FILE_NAME:hoardex>)
if(NOT WIN32)
  set(HOARDEX_SONAME $<TARGET_SONAME_FILE_NAME:hoardex>)
  set(PLATFORM_FILE $<TARGET_FILE_NAME:kavro_platform>)
  set(PLATFORM_SONAME $<TARGET_SONAME_FILE_NAME:kavro_platform>)
endif()
configure_file(cmake/HoardexConfig.cmake.in ${PROJECT_BINARY_DIR}/HoardexConfig.cmake.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/${package_dir}/HoardexConfig.cmake
     INPUT ${PROJECT_BINARY_DIR}/HoardexConfig.cmake.in)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${package_dir}/HoardexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/${package_dir}/HoardexConfig.cmake
              ${PROJECT_BINARY_DIR}/${package_dir}/HoardexConfigVersion.cmake
        DESTINATION ${package_dir})

install(FILES README.md LICENSE CHANGELOG.md samples/factory/Kavro.ini DESTINATION ${doc_dir})
install(FILES samples/factory/README.md DESTINATION ${doc_dir} RENAME sample-factory.md)

if(PROJECT_IS_TOP_LEVEL)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_PACKAGE_NAME Hoardex)
  set(CPACK_PACKAGE_VENDOR "the Hoardex authors")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hoardex tracked memory allocator SDK")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
  include(CPack)
endif()
