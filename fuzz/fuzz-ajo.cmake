# The annotated JSON parser on any text.
if(TARGET quillon_ajo)
  quillon_fuzzer(fuzz_ajo_parse
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ajo_parse.cpp
    DEPS quillon_ajo
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ajo_parse)
endif()
