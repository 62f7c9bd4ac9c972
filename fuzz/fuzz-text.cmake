# Runtime library text parsers and the JSON document model.
quillon_fuzzer(fuzz_rtl_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtl_text.cpp
  DEPS quillon_rtl
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtl_text)
quillon_fuzzer(fuzz_rtl_jsondoc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtl_jsondoc.cpp
  DEPS quillon_rtl
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/rtl_jsondoc)
