# Component pack: a window of toolbar buttons with HTML captions, headless.
if(TARGET quillon_pack)
  quillon_bench(bench_pack SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_pack.cpp DEPS quillon_pack)
endif()
