# The SDK that `cmake --install` lays out and `cpack` packs (a ZIP of the Windows SDK, a
# tarball of the Linux one):
#   bin/                hoardex-leaks; Hoardex.dll, the sample factory module (Windows);
#                       their debug files
#   lib/                libhoardex.dll.a, Hoardex.lib, Hoardex.def (Windows);
#                       libhoardex.so, libkavroplatform.so, the sample factory module,
#                       their debug files, pkgconfig/hoardex.pc (Linux)
#   lib/cmake/Hoardex/  the package configuration and its version file
#   include/kavro/      the public interface and its version.h; include/kavroplatform/,
#                       the platform layer's headers for hosts, on Linux
#   share/doc/hoardex/  README and its docs/, the sample configuration, LICENSE, CHANGELOG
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
  # The platform layer's headers that a host includes, each once.
  get_property(platform_headers GLOBAL PROPERTY KAVRO_PLATFORM_HOST_HEADERS)
  foreach(header IN LISTS platform_headers)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES platform/${header} DESTINATION include/kavroplatform/${folder})
  endforeach()
  configure_file(cmake/hoardex.pc.in ${PROJECT_BINARY_DIR}/install-staging/hoardex.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/install-staging/hoardex.pc DESTINATION lib/pkgconfig)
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
  if(TARGET hoardex_leaks)
    install(FILES $<TARGET_FILE:hoardex_leaks>.debug DESTINATION bin)
  endif()
endif()
if(TARGET hoardex_leaks)
  install(TARGETS hoardex_leaks RUNTIME DESTINATION bin)
endif()

install(DIRECTORY include/kavro DESTINATION include)
install(FILES ${PROJECT_BINARY_DIR}/include/kavro/version.h DESTINATION include/kavro)

# The file names go in at generation, when they are known.
set(HOARDEX_FILE $<TARGET_FILE_NAME:hoardex>)
if(NOT WIN32)
  set(HOARDEX_SONAME $<TARGET_SONAME_FILE_NAME:hoardex>)
  set(PLATFORM_FILE $<TARGET_FILE_NAME:kavro_platform>)
  set(PLATFORM_SONAME $<TARGET_SONAME_FILE_NAME:kavro_platform>)
endif()
# The package configuration describes the installed SDK only, so it is made where no
# find_package looks: a build tree offers no package (a host of the build tree uses
# add_subdirectory).
set(staged_package ${PROJECT_BINARY_DIR}/install-staging/package)
configure_file(cmake/HoardexConfig.cmake.in ${staged_package}/HoardexConfig.cmake.in @ONLY)
file(GENERATE OUTPUT ${staged_package}/HoardexConfig.cmake
     INPUT ${staged_package}/HoardexConfig.cmake.in)
write_basic_package_version_file(${staged_package}/HoardexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${staged_package}/HoardexConfig.cmake ${staged_package}/HoardexConfigVersion.cmake
        DESTINATION ${package_dir})

install(FILES README.md LICENSE CHANGELOG.md samples/factory/Kavro.ini DESTINATION ${doc_dir})
install(FILES docs/formats.md docs/performance.md docs/reliability.md docs/security.md
        DESTINATION ${doc_dir}/docs)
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
