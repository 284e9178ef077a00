# Helpers shared by every area's CMakeLists.txt.
include_guard(GLOBAL)

# Adds every direct subfolder of DIR (relative to the source root) that has a CMakeLists.txt,
# and recurses one level further for grouping folders such as tests/compat/.
function(velmor_add_subfolders dir)
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    if(IS_DIRECTORY ${path})
      if(EXISTS ${path}/CMakeLists.txt)
        add_subdirectory(${path} ${CMAKE_BINARY_DIR}/${dir}/${child})
      else()
        velmor_add_subfolders(${dir}/${child})
      endif()
    endif()
  endforeach()
endfunction()

# velmor_add_test(<name> LABEL unit|gl|gui SOURCES ... LIBS ... [TIMEOUT s] [PREFIX p] [OWN_DISPLAY])
# One GoogleTest executable; every test case becomes its own CTest test so that `ctest -j`
# spreads them over the cores. gui tests expect DISPLAY (the test command runs ctest under
# xvfb-run) and take the display one at a time: windows of parallel cases would cover each
# other's pixels and steal the focus. gl tests need only EGL.
# OWN_DISPLAY: the cases start X servers of their own (tests/e2e's harness), so they take no
# lock on the shared display; each starts the whole program, whose first frames compile shaders
# on every core, so they run alone: beside a full test run their waits for a drawn scene ran out.
# PREFIX goes before every test name (programs built from the same sources keep them apart).
function(velmor_add_test name)
  cmake_parse_arguments(T "OWN_DISPLAY" "LABEL;TIMEOUT;PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set(lock "")
  if(T_OWN_DISPLAY)
    set(lock RUN_SERIAL TRUE)
  elseif(T_LABEL STREQUAL "gui")
    set(lock RESOURCE_LOCK x-display)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${lock}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# velmor_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, never run by CI.
function(velmor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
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
    target_compile_definitions(${name}_replay PRIVATE LLVMFuzzerTestOneInput=VelmorFuzzReplay_${name})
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
endfunction()
