# Component pack: HTML text markup, hexadecimal text, entity unescaping.
if(TARGET quillon_pack)
  quillon_fuzzer(fuzz_pack_html
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pack_html.cpp
    DEPS quillon_pack
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/pack_html)
endif()
