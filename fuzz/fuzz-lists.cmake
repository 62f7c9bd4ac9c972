# String list texts and file text decoding.
quillon_fuzzer(fuzz_rtl_lists
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtl_lists.cpp
  DEPS quillon_rtl
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtl_lists)
