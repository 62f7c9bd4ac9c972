# UI framework: layout and painting of plain controls, reading a form description.
if(TARGET quillon_ui)
  quillon_bench(bench_ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ui.cpp DEPS quillon_ui)
  target_compile_definitions(bench_ui PRIVATE QUILLON_FORMS_DIR="${CMAKE_SOURCE_DIR}/assets/forms")
endif()
