# The os-release text of the device service.
if(TARGET quillon_sys)
  quillon_fuzzer(fuzz_sys_osrelease
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sys_osrelease.cpp
    DEPS quillon_sys
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/sys_osrelease)
endif()
