# Helpers shared by every layer: warnings, sanitizers, libraries, tests.

function(quillon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# libFuzzer needs coverage in the libraries too, not only in the target.
if(QUILLON_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QUILLON_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # A program linking the installed (instrumented) libraries needs the same.
  set(QUILLON_SANITIZER_LINK_FLAGS "-fsanitize=thread")
endif()

if(QUILLON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(QUILLON_SANITIZER_LINK_FLAGS "-fsanitize=address,undefined")
endif()

# Headers are included by layer ("rtl/rtti.h", "log/liblogtest.h"): a target
# in platform/ sees platform/ only, a target in src/ sees src/ and, through
# its dependencies, platform/. So the compiler itself refuses an include from
# platform/ into src/.
function(quillon_layer_includes target scope)
  foreach(root platform src)
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/${root}/" at)
    if(at EQUAL 0)
      target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/${root}>)
    endif()
  endforeach()
endfunction()

# quillon_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(quillon_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  target_link_libraries(${name} PUBLIC ${Q_DEPS} PRIVATE ${Q_PRIVATE_DEPS})
  quillon_layer_includes(${name} PUBLIC)
  # Installed, the headers of every layer sit under include/quillon.
  target_include_directories(${name} PUBLIC $<INSTALL_INTERFACE:include/quillon>)
  quillon_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY QUILLON_INSTALL_LIBS ${name})
endfunction()

# quillon_executable(NAME SOURCES ... [DEPS ...])
function(quillon_executable name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  quillon_layer_includes(${name} PRIVATE)
  quillon_warnings(${name})
endfunction()

# quillon_test(NAME LABEL label [PLATFORM | UNITS logging|library] SOURCES ... [DEPS ...])
# One GoogleTest binary; every test in it is registered with CTest under the label.
# PLATFORM tests run the platform's start-up only, UNITS tests that start-up list
# (tests/CMakeLists.txt), the others the whole unit list.
function(quillon_test name)
  cmake_parse_arguments(Q "PLATFORM" "LABEL;UNITS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  if(Q_PLATFORM)
    set(main quillon_platform_test_main)
  elseif(Q_UNITS)
    set(main quillon_${Q_UNITS}_test_main)
  else()
    set(main quillon_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${Q_DEPS} ${main} GTest::gtest GTest::gmock)
  # Shared helpers as "test_util.h"; a warning in a test is an error.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  quillon_warnings(${name})
  target_compile_options(${name} PRIVATE -Werror)
  include(GoogleTest)
  # Parameterised cases keep the names their suites give them.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${Q_LABEL}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()

# quillon_fuzzer(NAME SOURCES ... [DEPS ...])
# With QUILLON_FUZZ (clang) a libFuzzer binary; otherwise the same entry point
# linked with a small driver that replays the seed corpus, run as a CTest test.
function(quillon_fuzzer name)
  cmake_parse_arguments(Q "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  quillon_warnings(${name})
  if(QUILLON_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE quillon_fuzz_driver)
    if(QUILLON_TESTS AND Q_CORPUS)
      add_test(NAME ${name}.replay COMMAND ${name} ${Q_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES LABELS "fuzz")
    endif()
  endif()
endfunction()

# Marks a library of the system's units as part of the start-up list
# (src/units links it so that k::Units() can name its initialisations).
function(quillon_unit_library name)
  set_property(GLOBAL APPEND PROPERTY QUILLON_UNIT_LIBS ${name})
endfunction()
