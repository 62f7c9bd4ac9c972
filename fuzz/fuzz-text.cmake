# Runtime library text parsers.
quillon_fuzzer(fuzz_rtl_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtl_text.cpp
  DEPS quillon_rtl
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtl_text)
