# Text, number formats, date-time and variants.
list(APPEND RTL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_sysutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_utf16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_datetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_variant.cpp
)
