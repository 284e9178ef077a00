# Helpers shared by every area's CMakeLists.txt.
include_guard(GLOBAL)

# Adds every direct subfolder of DIR (relative to the source root) that has a CMakeLists.txt,
# and recurses one level further for grouping folders such as tests/compat/. When
# VELMOR_TEST_FOLDERS is set, only folders whose path matches it are added.
function(velmor_add_subfolders dir)
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    if(IS_DIRECTORY ${path})
      if(EXISTS ${path}/CMakeLists.txt)
        if(VELMOR_TEST_FOLDERS AND NOT "${dir}/${child}" MATCHES "${VELMOR_TEST_FOLDERS}")
          continue()
        endif()
        add_subdirectory(${path} ${CMAKE_BINARY_DIR}/${dir}/${child})
      else()
        velmor_add_subfolders(${dir}/${child})
      endif()
    endif()
  endforeach()
endfunction()

# Where failing gui cases leave their pictures: beside CTest's log.
set(VELMOR_TEST_SCREENSHOTS ${CMAKE_BINARY_DIR}/Testing/Temporary/screenshots)

# With VELMOR_TEST_PCH: the test framework's headers precompiled once (target velmor_test_pch)
# and used by every test program; they are a large part of a small test unit's compile time. The
# GUI toolkit's flags define _FILE_OFFSET_BITS and compile with -pthread (_REENTRANT), which a
# precompiled header must agree on, so every test program does the same (64-bit offsets are what
# x86-64 has anyway, and the programs link with -pthread).
function(velmor_add_test_pch)
  if(NOT VELMOR_TEST_PCH)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/velmor_test_pch.cpp "")
  add_library(velmor_test_pch OBJECT ${CMAKE_BINARY_DIR}/velmor_test_pch.cpp)
  target_link_libraries(velmor_test_pch PRIVATE GTest::gmock GTest::gtest Threads::Threads)
  target_compile_definitions(velmor_test_pch PRIVATE _FILE_OFFSET_BITS=64)
  target_compile_options(velmor_test_pch PRIVATE -pthread)
  # the programs' own optimisation: a precompiled header is used only where it agrees
  if(VELMOR_TEST_OPTIMIZE)
    target_compile_options(velmor_test_pch PRIVATE ${VELMOR_TEST_OPTIMIZE})
  endif()
  target_precompile_headers(velmor_test_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h> <string> <vector> <memory> <functional>)
endfunction()

# In sanitizer builds every test and benchmark program links the sanitizers' default
# suppressions (app/vleaksuppressions.h, which the program itself includes): reports that lie
# wholly inside the GL driver and the GUI libraries are theirs, whichever program met them.
function(velmor_use_sanitizer_defaults target)
  if(NOT VELMOR_SANITIZE)
    return()
  endif()
  if(NOT TARGET velmor_sanitizer_defaults)
    add_library(velmor_sanitizer_defaults OBJECT ${CMAKE_SOURCE_DIR}/tests/common/sanitizer_defaults.cpp)
    target_include_directories(velmor_sanitizer_defaults PRIVATE ${CMAKE_SOURCE_DIR})
  endif()
  target_link_libraries(${target} PRIVATE velmor_sanitizer_defaults)
endfunction()

# velmor_add_test(<name> LABEL unit|gl|gui SOURCES ... LIBS ... [TIMEOUT s] [PREFIX p] [OWN_DISPLAY])
# One GoogleTest executable; every test case becomes its own CTest test so that `ctest -j`
# spreads them over the cores. Each gui case runs on an X server of its own (velmor_gui_launcher),
# so gui cases run side by side with everything else; gl tests need only EGL.
# OWN_DISPLAY: the cases start X servers of their own (tests/e2e's harness), so they get no
# launcher; each has its own server, root, HOME and settings, and every wait is bounded by the
# outcome it waits for, so several run at once.
# PREFIX goes before every test name (programs built from the same sources keep them apart).
function(velmor_add_test name)
  cmake_parse_arguments(T "OWN_DISPLAY" "LABEL;TIMEOUT;PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    # a window or a GL case that has not finished in two minutes hangs
    if(T_LABEL STREQUAL "unit")
      set(T_TIMEOUT 300)
    else()
      set(T_TIMEOUT 120)
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  velmor_use_sanitizer_defaults(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(VELMOR_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${VELMOR_TEST_OPTIMIZE})
  endif()
  # A unity build includes each test source into a batch file; GCC then takes a fixture in a
  # source's anonymous namespace for one declared in a header and warns about every test of it.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(TARGET velmor_test_pch)
    target_compile_definitions(${name} PRIVATE _FILE_OFFSET_BITS=64)
    target_compile_options(${name} PRIVATE -pthread)
    target_precompile_headers(${name} REUSE_FROM velmor_test_pch)
  endif()
  set(lock "")
  if(T_OWN_DISPLAY)
    set(lock ENVIRONMENT VELMOR_SCREENSHOTS=${VELMOR_TEST_SCREENSHOTS})
  elseif(T_LABEL STREQUAL "gui")
    velmor_gui_launcher(launcher ${T_TIMEOUT})
    # gtest_discover_tests runs every case (and the listing) through the target's emulator
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # listing the cases starts a toolkit program: on a loaded machine that outlasts the default 5 s
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${lock}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# velmor_gui_launcher(<out var> <timeout s> [WM]): the command line that runs a gui test on an
# X server of its own (tests/with_display.sh; WM adds a window manager). A case that fails
# leaves a picture of its screen beside CTest's log (Testing/Temporary/screenshots/, named
# after the program and the case); one that hangs is stopped, pictured, shortly before CTest's
# timeout would kill it without one.
function(velmor_gui_launcher out timeout)
  set(launcher ${CMAKE_SOURCE_DIR}/tests/with_display.sh)
  if("WM" IN_LIST ARGN)
    list(APPEND launcher --wm)
  endif()
  math(EXPR limit "${timeout} - 15")
  list(APPEND launcher --shots ${VELMOR_TEST_SCREENSHOTS} --limit ${limit} --)
  set(${out} "${launcher}" PARENT_SCOPE)
endfunction()

# velmor_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, never run by CI.
function(velmor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  velmor_use_sanitizer_defaults(${name})
  # helpers every program shares: "common/ratio_reporter.h"
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
endfunction()

# velmor_add_fuzzer(<name> SOURCES ... LIBS ... [INCLUDES ...])
# A libFuzzer target in fuzz builds (clang, -DVELMOR_FUZZ=ON). In every build with tests the
# same sources also feed the fuzz replay test, which runs the files kept under
# tests/fuzz/corpus/<name>/ and tests/fuzz/regressions/<name>/ through the target's entry point.
function(velmor_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(VELMOR_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${F_INCLUDES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(VELMOR_BUILD_TESTS)
    # The entry point under a name of its own, so that every target links into one test.
    add_library(${name}_replay OBJECT ${F_SOURCES})
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR}/tests ${F_INCLUDES})
    target_compile_definitions(${name}_replay PRIVATE LLVMFuzzerTestOneInput=VelmorFuzzReplay_${name}
      LLVMFuzzerInitialize=VelmorFuzzInitialize_${name})
    set_property(GLOBAL APPEND PROPERTY VELMOR_FUZZ_REPLAY_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY VELMOR_FUZZ_REPLAY_LIBS ${F_LIBS})
  endif()
endfunction()

# The fuzz replay test, made once every area has declared its fuzz targets: one entry table
# generated from the declared names, and one GoogleTest executable over all of them.
function(velmor_add_fuzz_replay_test)
  get_property(targets GLOBAL PROPERTY VELMOR_FUZZ_REPLAY_TARGETS)
  get_property(libs GLOBAL PROPERTY VELMOR_FUZZ_REPLAY_LIBS)
  if(NOT targets)
    return()
  endif()
  list(REMOVE_DUPLICATES libs)
  set(declarations "")
  set(entries "")
  set(objects "")
  foreach(target IN LISTS targets)
    string(APPEND declarations "extern \"C\" int VelmorFuzzReplay_${target}( const uint8_t *data, size_t size );\n")
    string(APPEND entries "\t{ \"${target}\", VelmorFuzzReplay_${target} },\n")
    list(APPEND objects ${target}_replay)
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/tests/fuzz/replay)
  configure_file(${CMAKE_SOURCE_DIR}/tests/fuzz/replay/fuzz_replay_targets.cpp.in ${dir}/fuzz_replay_targets.cpp @ONLY)
  velmor_add_test(fuzz_replay_tests LABEL unit
    SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/replay/fuzz_replay_test.cpp ${dir}/fuzz_replay_targets.cpp
    LIBS ${objects} ${libs})
  set_target_properties(fuzz_replay_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  target_include_directories(fuzz_replay_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/replay)
  target_compile_definitions(fuzz_replay_tests PRIVATE VELMOR_FUZZ_FILES="${CMAKE_SOURCE_DIR}/tests/fuzz")
  # A build of some areas only (VELMOR_TEST_FOLDERS) declares only their targets: the other
  # areas' corpus folders are theirs, not strays.
  if(VELMOR_TEST_FOLDERS)
    target_compile_definitions(fuzz_replay_tests PRIVATE VELMOR_FUZZ_SOME_AREAS=1)
  endif()
endfunction()
