# String lists, streams, files and paths.
list(APPEND RTL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/stringlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
)
