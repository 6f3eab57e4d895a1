# Project helpers: one library per folder, one test program per test folder.
# Sources are found by glob so that adding a class pair needs no edit here.

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles(
  "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t){return 0;}"
  TX_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
# With libFuzzer at hand the libraries carry its coverage instrumentation too, but only in a sanitizer
# build: the coverage callbacks come from a sanitizer runtime, and without one every other program
# that links the libraries fails to link.
if(TX_HAVE_LIBFUZZER AND TX_BUILD_FUZZ AND TX_SANITIZE)
  set(TX_FUZZ_LIBRARIES ON)
endif()

# tx_unity_build(<target>): with TX_UNITY_BUILD, the target's sources are compiled a batch at a time, so
# the Qt and GoogleTest headers they share are parsed once per batch rather than once per source
# (half the compile time of a Qt test program).
# Sources of one batch share their anonymous namespaces: a helper of the same name in two of them
# does not compile.
function(tx_unity_build target)
  if(TX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A batch includes its sources, and GCC warns of a class in a source's anonymous namespace
      # used as a base there as if that source were a header.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# tx_library(<name> [QT] [DEPS <targets>...]): every *.cpp/*.h of the current folder.
function(tx_library name)
  cmake_parse_arguments(A "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(TX_FUZZ_LIBRARIES)
    # Coverage feedback from the library code the fuzz targets call, not only from their own source.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  # The Qt libraries parse Qt's large headers in every source. The core's sources are light to parse,
  # but they share the archive's and the containers' templates, which each source would otherwise
  # instantiate and compile for itself (TX_UNITY_CORE, for the builds that compile the core afresh).
  if(A_DEPS MATCHES "Qt6::" OR TX_UNITY_CORE)
    tx_unity_build(${name})
  endif()
endfunction()

# tx_test(<name> [XVFB] [DEPS <targets>...] [ENV <VAR=value>...] [SOURCES <files>...] [LABELS <l>...]
#         [TIMEOUT <s>]):
# a GoogleTest program of the current folder's *.cpp (or SOURCES), registered with CTest.
# LABELS threads marks programs that also run under ThreadSanitizer (target tx_threaded_tests).
# XVFB runs each test on an X server of its own with a window manager (tests/support/xvfb-run-wm),
# for windows that must be sized, placed and activated as on a desktop; such tests carry the label xvfb.
function(tx_test name)
  cmake_parse_arguments(A "XVFB" "TIMEOUT" "DEPS;ENV;SOURCES;LABELS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(TX_ONLY_THREADED AND NOT "threads" IN_LIST A_LABELS)
    return()
  endif()
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # A sanitizer runs the same test several times slower: the bound stays one that only a hang passes.
  if(TX_SANITIZE)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  add_executable(${name} ${srcs})
  # Every source of a Qt test program parses Qt's large headers and GoogleTest's; every source of a
  # core test program GoogleTest's.
  if(A_DEPS MATCHES "Qt6::" OR TX_UNITY_CORE)
    tx_unity_build(${name})
  endif()
  # Test sources are built lighter than the programs: what they check runs in the optimised
  # libraries, and -O2 on these large sources costs a quarter of the whole build. Under a sanitizer
  # they are not optimised at all: its instrumented code makes the optimiser three times slower on
  # them, and the sanitizer checks them the same.
  if(TX_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  else()
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock Threads::Threads)
  # gtest_discover_tests splits every list-valued property into separate arguments: the
  # environment rides on the command (cmake -E env), and an empty LABELS is left out (it would
  # swallow the next property name).
  # Every test runs with a home folder of its own (tests/support/private-home).
  set(runner ${CMAKE_COMMAND} -E env "TX_BUILD_DIR=${PROJECT_BINARY_DIR}" ${A_ENV}
             ${PROJECT_SOURCE_DIR}/tests/support/private-home)
  if(A_XVFB)
    list(APPEND runner ${PROJECT_SOURCE_DIR}/tests/support/xvfb-run-wm)
    list(APPEND A_LABELS xvfb)
  endif()
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${runner})
  set(props TIMEOUT ${A_TIMEOUT})
  # A test on an X server of its own starts the server and a window manager first, seconds on a busy
  # machine, and drives the program through them: CTest starts these first, so that the many short
  # tests fill the cores at the end instead of one of them running on alone (CTest knows every test's
  # time only from a run before, which a fresh clone lacks).
  if(A_XVFB)
    list(APPEND props COST 10)
  endif()
  if(A_LABELS)
    list(APPEND props LABELS ${A_LABELS})
  endif()
  # The listing is bounded as the tests are, so that only a hang passes the bound: at a low priority on
  # two busy cores a sanitized program's listing took over a minute.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${A_TIMEOUT} PROPERTIES ${props})
  if("threads" IN_LIST A_LABELS)
    add_dependencies(tx_threaded_tests ${name})
  endif()
endfunction()

# tx_bench(<name> <source> [DEPS <targets>...]): a Google Benchmark program. CTest runs each once for
# the least time the library allows (test bench.<name>, label bench): a benchmark that fails or
# crashes fails the run; its figures are not judged there.
function(tx_bench name src)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark_main Threads::Threads)
  if(BUILD_TESTING)
    add_test(NAME bench.${name}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/private-home $<TARGET_FILE:${name}>
                     --benchmark_min_time=0.001)
    set_tests_properties(bench.${name} PROPERTIES TIMEOUT 300 LABELS bench)
  endif()
endfunction()

# tx_fuzz(<name> <source> [DEPS <targets>...] RUNS <n> FLOOR <n>): a libFuzzer target when the compiler
# links -fsanitize=fuzzer, else a plain program that runs the entry point over its corpus.
# CTest runs the libFuzzer target over fuzz/corpus/<name> for RUNS inputs from a fixed seed in a fresh
# work folder, so a run is the same every time, and fails below FLOOR coverage points
# (cmake/FuzzCoverage.cmake). RUNS keeps each run to some seconds on a small machine; FLOOR sits a
# little below what that run reaches, so losing a part of the reach fails.
function(tx_fuzz name src)
  cmake_parse_arguments(A "" "RUNS;FLOOR" "DEPS" ${ARGN})
  if(NOT A_RUNS OR NOT A_FLOOR)
    message(FATAL_ERROR "tx_fuzz(${name}): RUNS and FLOOR are required")
  endif()
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(TX_HAVE_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME fuzz.${name}
             COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}>
                     -DWORK=${PROJECT_BINARY_DIR}/fuzz-work/${name} -DDATA=${PROJECT_BINARY_DIR}/fuzz-work/${name}-data
                     -DCORPUS=${corpus} -DRUNS=${A_RUNS} -DFLOOR=${A_FLOOR}
                     -P ${PROJECT_SOURCE_DIR}/cmake/FuzzCoverage.cmake)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/StandaloneFuzzMain.cpp)
    add_test(NAME fuzz.${name} COMMAND ${name} ${corpus})
  endif()
  # A fixed number of inputs, so the bound only catches a hang: the same as a test's under a sanitizer.
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 900
                       ENVIRONMENT "TELLARIX_FILES=${PROJECT_BINARY_DIR}/fuzz-work/${name}-data")
endfunction()
