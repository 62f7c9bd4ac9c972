# The JSON object serializer reading any input; the wrapper's whitespace removal.
quillon_fuzzer(fuzz_util_serializer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_util_serializer.cpp
  DEPS quillon_util
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/util_serializer)
quillon_fuzzer(fuzz_util_strip
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_util_strip.cpp
  DEPS quillon_util
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/util_strip)
