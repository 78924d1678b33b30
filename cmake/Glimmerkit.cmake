# Build helpers: libraries by folder, test suites, benchmarks and fuzz targets.

set(GK_LIBRARIES "" CACHE INTERNAL "")

# gk_library(<name> <folder> [DEPS dep...] [EXCLUDE sub-folder...])
# Every .cpp/.c below <folder> is a source (except below the EXCLUDE sub-folders, which
# are libraries of their own); the library is made only when there is one.
# Dependencies that are not (yet) built are skipped, so folders can fill in any order.
function(gk_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(dep ${ARG_DEPS})
    if(TARGET ${dep})
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
  set(GK_LIBRARIES ${GK_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# gk_tests(<library> <tests sub-folder>): one GoogleTest executable per library.
function(gk_tests lib folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT srcs OR NOT TARGET ${lib})
    return()
  endif()
  add_executable(${lib}_tests ${srcs})
  target_link_libraries(${lib}_tests PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET gk_test_support)
    target_link_libraries(${lib}_tests PRIVATE gk_test_support)
  endif()
  target_compile_definitions(${lib}_tests PRIVATE
      GK_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${lib}_tests
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "GK_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# gk_tsan_tests(<name> <library> <source>... [FILTER <gtest filter>]): one GoogleTest
# program of the given sources for the thread-sanitizer build, run as one test that
# fails on any report; with FILTER only the tests it names run.
function(gk_tsan_tests name lib)
  cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
  set(srcs ${ARG_UNPARSED_ARGUMENTS})
  list(TRANSFORM srcs PREPEND ${CMAKE_SOURCE_DIR}/)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${lib} gk_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE GK_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set(environment "TSAN_OPTIONS=halt_on_error=1:exitcode=66")
  if(ARG_FILTER)
    list(APPEND environment "GTEST_FILTER=${ARG_FILTER}")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# Fuzz targets live in tests/fuzz/<name>.cpp and define LLVMFuzzerTestOneInput.
# In the ordinary build each one is linked with a replay driver and run over its
# corpus tests/data/fuzz/<name>/ as a test.
function(gk_fuzz_replays)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(replay_${name} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay/replay_main.cpp)
    target_link_libraries(replay_${name} PRIVATE ${GK_LIBRARIES})
    add_test(NAME fuzz_replay.${name}
             COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/tests/data/fuzz/${name})
  endforeach()
endfunction()

function(gk_fuzzers)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${GK_LIBRARIES})
  endforeach()
endfunction()

# Each bench/<name>.cpp is one Google Benchmark program.
function(gk_benchmarks)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_link_libraries(bench_${name} PRIVATE ${GK_LIBRARIES} benchmark::benchmark_main)
  endforeach()
endfunction()

# tests/support/: helpers shared by every test program (temporary folders, writing a
# drawn surface to PNG for a person to look at, ...).
function(gk_test_support)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(NOT srcs)
    return()
  endif()
  pkg_check_modules(GK_PNG REQUIRED IMPORTED_TARGET libpng)
  add_library(gk_test_support STATIC ${srcs})
  target_include_directories(gk_test_support PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(gk_test_support PUBLIC platform platform_display PkgConfig::GK_PNG GTest::gtest)
  target_compile_definitions(gk_test_support PRIVATE GK_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
