# UI framework: form descriptions.
if(TARGET quillon_ui)
  quillon_fuzzer(fuzz_ui_form
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ui_form.cpp
    DEPS quillon_ui
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ui_form)
endif()
