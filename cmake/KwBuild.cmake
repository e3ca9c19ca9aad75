# Compiler settings, sanitizers and the helpers every layer uses to declare
# its library, tests, benchmarks and fuzz targets.

find_program(KW_CCACHE ccache)
if(KW_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KW_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KW_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

if(KW_SANITIZE)
  foreach(san IN LISTS KW_SANITIZE)
    add_compile_options(-fsanitize=${san})
    add_link_options(-fsanitize=${san})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer)
  if("undefined" IN_LIST KW_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# kw_add_library(<name> SOURCES ... [DEPS ...])
# A static library of one SDK layer. Layers reach each other's headers through
# kwIncludes (every layer folder is an include root, so header names are unique
# across the SDK) and are linked together as one group, because the SDK's layers
# call into each other in both directions. DEPS are outside packages only.
function(kw_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_definitions(${name} PRIVATE KW_BUILDING_SDK)
  target_link_libraries(${name} PUBLIC kwIncludes ${ARG_DEPS})
  # Every layer library becomes part of libkwSDK.so and of kwSDKInternal.
  set_property(GLOBAL APPEND PROPERTY KW_SDK_LAYER_LIBS ${name})
endfunction()

# kw_add_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable; every test case is registered with CTest. SDK
# tests list kwSDKInternal (all layers and the built-in type table) in DEPS.
function(kw_add_test name)
  if(NOT KW_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  # The thread-sanitizer build compiles every library but only the tests of
  # the threaded parts (label "threaded").
  if(KW_THREADED_ONLY AND NOT "threaded" IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Source/TestSupport)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# kw_add_benchmark(<name> SOURCES ... [DEPS ...])
# A Google Benchmark program, run briefly by the test command.
function(kw_add_benchmark name)
  if(NOT KW_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kwBenchMain)
  set_property(GLOBAL APPEND PROPERTY KW_BENCHMARKS ${name})
endfunction()

# kw_add_fuzzer(<name> SOURCES ... [DEPS ...] CORPUS <dir>)
function(kw_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # scripts/test runs every target from build/<config>/fuzz, wherever it is declared.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY KW_FUZZERS "${name}=${ARG_CORPUS}")
endfunction()
