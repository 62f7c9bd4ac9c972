# What `cmake --install` puts under the prefix: the headers of every layer
# under include/quillon (included as "rtl/rtti.h", "log/liblogtest.h"), the
# static libraries, ktool with wisp-viewer beside it, the CMake package
# Quillon (find_package(Quillon): Quillon::log, Quillon::ui) and quillon.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Logging and JSON below the UI: the units up to the JSON reader and writer,
# libzmq, zlib and libcurl, nothing of SDL, cairo or Pango.
add_library(quillon_package_log INTERFACE)
target_link_libraries(quillon_package_log INTERFACE quillon_units_library)
set_target_properties(quillon_package_log PROPERTIES EXPORT_NAME log)
add_library(Quillon::log ALIAS quillon_package_log)
# Everything the test bench runs on, the UI framework and component pack included.
add_library(quillon_package_ui INTERFACE)
target_link_libraries(quillon_package_ui INTERFACE quillon_units)
set_target_properties(quillon_package_ui PROPERTIES EXPORT_NAME ui)
add_library(Quillon::ui ALIAS quillon_package_ui)

get_property(quillon_libs GLOBAL PROPERTY QUILLON_INSTALL_LIBS)
install(TARGETS ${quillon_libs} quillon_package_log quillon_package_ui
  EXPORT QuillonTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY platform/ src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quillon
  FILES_MATCHING PATTERN "*.h")

set(quillon_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quillon)
install(EXPORT QuillonTargets NAMESPACE Quillon:: DESTINATION ${quillon_cmake_dir})
configure_package_config_file(cmake/QuillonConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuillonConfig.cmake INSTALL_DESTINATION ${quillon_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuillonConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuillonConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuillonConfigVersion.cmake DESTINATION ${quillon_cmake_dir})

configure_file(cmake/quillon.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quillon.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS ktool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS tools/wisp-viewer DESTINATION ${CMAKE_INSTALL_BINDIR})
