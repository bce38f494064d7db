# Compiler launcher, warnings and sanitizers shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# GNU gold (binutils) links the test programs, with their debug information
# and the large static libraries, about four times faster than the default
# linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold SORVANE_HAVE_GOLD)
if(SORVANE_HAVE_GOLD)
  add_link_options(-fuse-ld=gold)
endif()

add_library(sorvane_warnings INTERFACE)
target_compile_options(sorvane_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# float-cast-overflow is not part of GCC's undefined set: a NaN or an
# out-of-range float made an integer is undefined all the same.
if(SORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The fuzz build: every library instrumented for libFuzzer's coverage, with
# the sanitizers, float-to-integer overflow included (GCC's undefined set
# lacks it). Only the fuzz targets link libFuzzer's main.
if(SORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SORVANE_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Release-grade code generation for the hot loops even in RelWithDebInfo.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  string(REPLACE "-O2" "-O3" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# sorvane_add_library(<name> <sources...>): one static library per folder.
function(sorvane_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PRIVATE sorvane_warnings)
endfunction()

# sorvane_add_test(<name> LABELS <labels> SOURCES <files> LIBS <libs>)
# The sanitize label marks the programs whose code reads or writes what comes
# from outside (files, images, video, calibrations, settings, G-code) or runs
# threads: the sanitizer build compiles and runs those only
# (SORVANE_SANITIZED_TESTS_ONLY; the target sorvane_sanitized_tests builds
# them and nothing else), and the test command's main build leaves them to it
# (SORVANE_SKIP_SANITIZED_TESTS). A program left out keeps its target, for
# the settings that follow it, but is neither built nor registered with ctest.
#
# ctest runs each case in a process of its own, so that `ctest -R` picks
# cases; with SORVANE_TEST_WHOLE_PROGRAMS each program is one ctest test that
# runs all its cases in one process (the test command: a start of a program
# linked with PCL, VTK and OpenCV costs up to a second of CPU, more under the
# sanitizers, and most cases take less). --gtest_filter still picks cases.
function(sorvane_add_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  sorvane_test_left_out(_out "${T_LABELS}")
  if(_out)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
    if(SORVANE_TEST_WHOLE_PROGRAMS)
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    else()
      # The labels are set after discovery, from a file ctest reads next:
      # gtest_discover_tests' PROPERTIES would split a list of two labels into
      # a label and a stray property.
      gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
      set(_labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
      file(WRITE ${_labels_file} "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
        "endif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_file})
    endif()
  endif()
  if("sanitize" IN_LIST T_LABELS)
    add_dependencies(sorvane_sanitized_tests ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} sorvane_test_support GTest::gmock sorvane_warnings)
endfunction()

# sorvane_test_left_out(<var> <labels>): true when this build neither builds
# nor registers a test program with these labels.
function(sorvane_test_left_out var labels)
  set(_out FALSE)
  if("sanitize" IN_LIST labels)
    if(SORVANE_SKIP_SANITIZED_TESTS)
      set(_out TRUE)
    endif()
  elseif(SORVANE_SANITIZED_TESTS_ONLY)
    set(_out TRUE)
  endif()
  set(${var} ${_out} PARENT_SCOPE)
endfunction()
