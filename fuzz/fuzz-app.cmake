# The test bench's script language.
quillon_fuzzer(fuzz_app_script
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_app_script.cpp
  DEPS quillon_qscript
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/app_script)
