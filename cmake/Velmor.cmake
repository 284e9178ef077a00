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

# velmor_add_test(<name> LABEL unit|gl|gui SOURCES ... LIBS ... [TIMEOUT s])
# One GoogleTest executable; every test case becomes its own CTest test so that `ctest -j`
# spreads them over the cores. gui tests expect DISPLAY (the test command runs ctest under
# xvfb-run); gl tests need only EGL.
function(velmor_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# velmor_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, never run by CI.
function(velmor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
