# Text, number formats, date-time, variants, the JSON document model and
# regular expressions.
list(APPEND RTL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/formatsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/variant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jsondoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regex.cpp
)
