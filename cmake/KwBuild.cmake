# Compiler settings, sanitizers and the helpers every layer uses to declare
# its library, tests, benchmarks and fuzz targets.

find_program(KW_CCACHE ccache)
if(KW_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KW_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KW_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

# Programs link through mold where it is installed: the sanitizer trees' test
# programs link several times faster than with GNU ld. KW_LINKER names
# another linker for -fuse-ld (lld, bfd), or none (the compiler's default).
set(KW_LINKER "auto" CACHE STRING "Linker passed as -fuse-ld (auto: mold when installed; empty: the compiler's default)")
set(kw_linker "${KW_LINKER}")
if(kw_linker STREQUAL "auto")
  find_program(KW_MOLD mold)
  if(KW_MOLD)
    set(kw_linker mold)
  else()
    set(kw_linker "")
  endif()
endif()
if(kw_linker)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${kw_linker}" KW_LINKER_${kw_linker}_WORKS)
  if(KW_LINKER_${kw_linker}_WORKS)
    add_link_options(-fuse-ld=${kw_linker})
  elseif(NOT KW_LINKER STREQUAL "auto")
    message(FATAL_ERROR "KW_LINKER=${KW_LINKER}: the compiler cannot link with -fuse-ld=${kw_linker}")
  endif()
endif()

# libFuzzer's coverage instrumentation (fuzzer-no-link in KW_SANITIZE) is not
# a tree-wide flag: it goes only on the libraries the fuzz targets link (see
# kw_add_fuzz_coverage). The others, and every test program, are built with
# the remaining sanitizers alone: coverage counters and comparison tracing
# made some tests many times slower and feed nothing there.
if(KW_SANITIZE)
  foreach(san IN LISTS KW_SANITIZE)
    if(san STREQUAL "fuzzer-no-link")
      # Only on targets whose KW_FUZZ_COVERAGE is set (in its place among the
      # flags, so that the compiler cache still matches the objects of a tree
      # built with it everywhere).
      set(kw_covered "$<BOOL:$<TARGET_PROPERTY:KW_FUZZ_COVERAGE>>")
      add_compile_options("$<${kw_covered}:-fsanitize=fuzzer-no-link>"
        "$<$<AND:${kw_covered},$<STREQUAL:$<TARGET_PROPERTY:KW_FUZZ_TRACE_CMP>,OFF>>:-fno-sanitize-coverage=trace-cmp>")
    else()
      add_compile_options(-fsanitize=${san})
    endif()
    add_link_options(-fsanitize=${san})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer)
  if("undefined" IN_LIST KW_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # C programs that link the SDK's C++ libraries need the sanitizers' C++
    # runtime parts, and the C++ library those use (clang links them only
    # into C++ programs by default).
    add_link_options($<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime>)
    string(APPEND CMAKE_C_STANDARD_LIBRARIES " -lstdc++")
  endif()
endif()

# kw_add_library(<name> [SOURCES ...] [LINKS ...] [DEPS ...] [PRIVATE_DEPS ...]
#                [PREFIX <dir>] [OUTSIDE_SDK])
# The library of one layer folder: static, or an interface library when it has
# no sources. LINKS are the lower layers it uses, DEPS outside packages its
# headers need, PRIVATE_DEPS packages only its sources need.
# Its headers are included with the folder's name ("Base/KRVLog.h"; PREFIX
# overrides it, an empty PREFIX includes them by bare name), and only by
# targets that link it: each layer gets an include folder of its own in the
# build tree that holds a link named PREFIX to its source folder.
# Layer libraries become part of libkwSDK.so unless OUTSIDE_SDK is given (the
# optimiser's layers and the tests' helpers).
function(kw_add_library name)
  cmake_parse_arguments(ARG "OUTSIDE_SDK" "PREFIX" "SOURCES;LINKS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT DEFINED ARG_PREFIX AND NOT "PREFIX" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    get_filename_component(ARG_PREFIX ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  if(ARG_PREFIX)
    set(include_root ${CMAKE_BINARY_DIR}/include/${name})
    get_filename_component(link_parent ${include_root}/${ARG_PREFIX} DIRECTORY)
    file(MAKE_DIRECTORY ${link_parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${ARG_PREFIX} SYMBOLIC)
  else()
    set(include_root ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    kw_unity_library(${name})
    if(NOT ARG_OUTSIDE_SDK)
      target_compile_definitions(${name} PRIVATE KW_BUILDING_SDK)
    endif()
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${include_root}>)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(NOT ARG_OUTSIDE_SDK)
      set_property(GLOBAL APPEND PROPERTY KW_SDK_LAYER_LIBS ${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE $<BUILD_INTERFACE:${include_root}>)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS} ${ARG_DEPS})
  endif()
  set_property(TARGET ${name} PROPERTY KW_LAYER_PREFIX "${ARG_PREFIX}")
  set_property(TARGET ${name} PROPERTY KW_LAYER_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARG_OUTSIDE_SDK)
    set_property(GLOBAL APPEND PROPERTY KW_SDK_LAYER_TARGETS ${name})
  endif()
endfunction()

# kw_type_table(<target> [LISTS <layer> ...])
# Gives a program that links only some layers the built-in type table made of
# those layers' type lists (KRV::TypeList::append<Layer>Types, declared in
# "<Layer>/KRV<Layer>TypeList.h"), in the order given. Without LISTS the table
# is empty. Programs that link kwTypeTable have the whole table instead.
# <layer> is the layer's include prefix; the list's name is the prefix with
# its first letter in upper case ("experimental" gives
# "experimental/KRVExperimentalTypeList.h" and appendExperimentalTypes). A
# layer whose prefix another layer shares names its list after the slash:
# "Actions/SFHActions" gives "Actions/KRVSFHActionsTypeList.h" and
# appendSFHActionsTypes.
function(kw_type_table target)
  cmake_parse_arguments(ARG "" "" "LISTS" ${ARGN})
  set(includes "#include <vector>\n\n#include \"Base/KRVTypeFactory.h\"\n")
  set(calls "")
  foreach(layer IN LISTS ARG_LISTS)
    if(layer MATCHES "^([^/]+)/([^/]+)$")
      set(prefix ${CMAKE_MATCH_1})
      set(list_name ${CMAKE_MATCH_2})
    else()
      set(prefix ${layer})
      string(SUBSTRING ${layer} 0 1 first)
      string(SUBSTRING ${layer} 1 -1 rest)
      string(TOUPPER ${first} first)
      set(list_name ${first}${rest})
    endif()
    string(APPEND includes "#include \"${prefix}/KRV${list_name}TypeList.h\"\n")
    string(APPEND calls "  KRV::TypeList::append${list_name}Types(list);\n")
  endforeach()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(file ${binary_dir}/${target}TypeTable.cpp)
  set(text "// Generated: the built-in type table of ${target}.\n${includes}\n")
  string(APPEND text "namespace KRV::TypeFactory::Detail {\n")
  string(APPEND text "std::vector<TypeDescriptor> makeInitList() {\n  std::vector<TypeDescriptor> list;\n")
  string(APPEND text "${calls}  return list;\n}\n}  // namespace KRV::TypeFactory::Detail\n")
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
  target_sources(${target} PRIVATE ${file})
endfunction()

# True in <out> when one of the targets after <wanted> links <wanted>,
# directly or through the layers it links (or is <wanted>).
function(kw_links out wanted)
  set(pending ${ARGN})
  set(seen "")
  while(pending)
    list(POP_FRONT pending item)
    if(item STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# True in <out> when <target> (a target or a list of them) links kwBase.
function(kw_links_base out)
  kw_links(needed kwBase ${ARGN})
  set(${out} ${needed} PARENT_SCOPE)
endfunction()

# A program linking the SDK's base layer needs a built-in type table: the
# whole one (kwTypeTable in DEPS) or the one made of the TYPE_LISTS of the
# layers it links. NO_TYPE_TABLE: the program defines its own. Whether it
# links the base layer is decided once every target exists (a program may be
# declared before a layer it links).
function(kw_type_table_if_needed target lists)
  get_target_property(deps ${target} LINK_LIBRARIES)
  kw_links_base(needed ${deps})
  if(needed)
    kw_type_table(${target} LISTS ${lists})
  endif()
endfunction()

macro(kw_program_type_table target)
  if(NOT ARG_NO_TYPE_TABLE AND NOT "kwTypeTable" IN_LIST ARG_DEPS AND NOT "kwSDK" IN_LIST ARG_DEPS)
    # A deferred call reads variables when it runs: pass the values of now.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL kw_type_table_if_needed [[${target}]] [[${ARG_TYPE_LISTS}]])")
  endif()
endmacro()

# kw_stage_target(<target> ...)
# Programs that a test stage runs. The target kw_stage_programs builds them and
# what they link or depend on, and nothing else: the thread-sanitizer tree
# builds only its threaded tests, the fuzz tree only its fuzz targets.
function(kw_stage_target)
  set_property(GLOBAL APPEND PROPERTY KW_STAGE_PROGRAMS ${ARGN})
endfunction()

# Called once at the end of the top-level list file.
function(kw_add_stage_programs_target)
  get_property(programs GLOBAL PROPERTY KW_STAGE_PROGRAMS)
  add_custom_target(kw_stage_programs)
  if(programs)
    add_dependencies(kw_stage_programs ${programs})
  endif()
endfunction()

# kw_cxx_source_count(<out> <source> ...): how many of the sources are C++
# files (the test programs' batching and precompiled headers apply to
# programs of two or more).
function(kw_cxx_source_count out)
  set(count 0)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# GoogleTest's and GoogleMock's headers take about 2.5 s of every test file's
# compile time under the sanitizers; with clang, a test program of two or more
# C++ files parses them once, into a precompiled header of its own (one per
# program, since programs differ in definitions and include folders); a file
# then takes about 2 s less. The header carries no time stamp, but clang
# writes the tree's absolute paths into it, so the compiler cache reuses the
# files that include it only in the same tree; scripts/build turns it off
# (KW_TEST_PCH=OFF compiles every file on its own).
option(KW_TEST_PCH "Precompile GoogleTest's headers for test programs of several files (clang)" ON)
function(kw_test_precompiled_headers target)
  if(NOT KW_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  kw_cxx_source_count(count ${ARGN})
  if(count GREATER_EQUAL 2)
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>" "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>")
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()

# A sanitizer tree spends most of its compile time on the test programs' own
# files (GoogleTest's templates and the tests' fixtures), whose code mostly
# runs briefly; without optimisation they compile in about 40 % of the time.
# The libraries they test keep the tree's level, and so do the programs
# marked OPTIMISED: their tests spend their time in code compiled into the
# test files themselves (header templates such as the remesher's, the
# renderers' and the bundle adjusters', or image fixtures drawn in the test),
# which runs 3-10 times slower without optimisation.
option(KW_UNOPTIMISED_TESTS "Compile the test programs' own files without optimisation (-O0)" OFF)

# kw_add_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [TYPE_LISTS ...] [NO_TYPE_TABLE]
#             [OPENGL] [OPTIMISED] [RESOURCE_LOCK <name>])
# One GoogleTest executable; every test case is registered with CTest. DEPS
# names the layers it tests (they bring what they link); see
# kw_program_type_table for the type table. OPENGL: the program renders
# through llvmpipe (see kw_opengl_test_properties). RESOURCE_LOCK names a
# resource its tests share with other tests (a file or folder they write).
function(kw_add_test name)
  cmake_parse_arguments(ARG "NO_TYPE_TABLE;OPENGL;OPTIMISED" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS;TYPE_LISTS" ${ARGN})
  # A tree without tests may still declare the accuracy tables (label
  # "accuracy", KW_BUILD_ACCURACY_TESTS): an optimised tree runs them at
  # their full trial counts. They are built only when named. The tests of
  # programs only that tree builds (label "release": the benchmarks' own
  # parts) come with them, built with the tree, so that they exist exactly
  # where their programs do.
  set(accuracy_only OFF)
  if(NOT KW_BUILD_TESTS)
    if(NOT (KW_BUILD_ACCURACY_TESTS AND ("accuracy" IN_LIST ARG_LABELS OR "release" IN_LIST ARG_LABELS)))
      return()
    endif()
    if(NOT "release" IN_LIST ARG_LABELS)
      set(accuracy_only ON)
    endif()
  endif()
  kw_unity_sources(program_sources ${name} ${ARG_SOURCES})
  add_executable(${name} ${program_sources})
  if(accuracy_only)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Tests that shorten their runs or check leaks under the sanitizers ask
  # these, the same under both compilers (gcc announces the sanitizers with
  # its own macros, clang only through __has_feature).
  if(KW_SANITIZE)
    target_compile_definitions(${name} PRIVATE KW_TEST_SANITIZED=1)
    if("address" IN_LIST KW_SANITIZE)
      target_compile_definitions(${name} PRIVATE KW_TEST_ASAN=1)
    endif()
  endif()
  if(KW_UNOPTIMISED_TESTS AND NOT ARG_OPTIMISED)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  kw_test_precompiled_headers(${name} ${ARG_SOURCES})
  kw_program_type_table(${name})
  if(TARGET kwThreadSanitizerSerialOpenCV)
    target_link_libraries(${name} PRIVATE kwThreadSanitizerSerialOpenCV)
  endif()
  # The thread-sanitizer build compiles every library but only the tests of
  # the threaded parts (label "threaded"); the others stay declared, so that
  # settings made on them still apply, but are neither built nor run. Tests
  # of OpenMP loops (label "openmp") join only a tree built by clang: the
  # sanitizer sees the synchronisation of LLVM's OpenMP runtime (through its
  # Archer tool), not that of GCC's, whose every loop it would report.
  set(kw_sanitized_labels threaded)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND kw_sanitized_labels openmp)
  endif()
  set(kw_sanitized_test FALSE)
  foreach(label IN LISTS kw_sanitized_labels)
    if(label IN_LIST ARG_LABELS)
      set(kw_sanitized_test TRUE)
    endif()
  endforeach()
  if(KW_THREADED_ONLY AND NOT kw_sanitized_test)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if("openmp" IN_LIST ARG_LABELS)
    if(NOT TARGET kw_openmp_programs)
      add_custom_target(kw_openmp_programs)
    endif()
    add_dependencies(kw_openmp_programs ${name})
  endif()
  kw_stage_target(${name})
  set(labels ${ARG_LABELS})
  set(properties)
  if(ARG_OPENGL)
    list(APPEND labels opengl)
    list(APPEND properties PROCESSORS ${KW_OPENGL_TEST_PROCESSORS})
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  # The discovery hands the properties on as one flat list, in which a list
  # of labels falls apart: two labels or more are set by a file of the
  # directory's test script, read after the discovered tests.
  list(LENGTH labels label_count)
  if(label_count EQUAL 1)
    list(APPEND properties LABELS ${labels})
  elseif(label_count GREATER 1)
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  endif()
  # (An empty property value would be lost in the discovery's list.)
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
  if(label_count GREATER 1)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()

# Tests that render through llvmpipe (Mesa's software rasteriser) run side by
# side. Each process keeps llvmpipe to two rasteriser threads and no shader
# cache on disk (Source/Libs/ARE/tests/GLTestEnvironment.cpp, or the
# ENVIRONMENT of the tests that run other programs): the rasteriser's threads
# work while the test's thread and the render thread wait for them, so a test
# keeps one to two cores busy (the longest, 1.2 on average). CTest counts
# each as KW_OPENGL_TEST_PROCESSORS of its -j slots, which bounds the load
# when many of them are due at once. They share no file: scratch folders and
# temporary files carry the process id, and the rendered demo, whose
# auto-init cache folder some of them write, has a lock of its own
# (kwHostDemo).
set(KW_OPENGL_TEST_PROCESSORS 2)
set(KW_OPENGL_TEST_ENVIRONMENT "LP_NUM_THREADS=2;MESA_SHADER_CACHE_DISABLE=true")

# kw_opengl_test_properties(<test>...)
# The same for tests added with add_test: their processor count and label.
function(kw_opengl_test_properties)
  set_tests_properties(${ARGN} PROPERTIES PROCESSORS ${KW_OPENGL_TEST_PROCESSORS})
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS opengl)
endfunction()

# kw_add_benchmark(<name> SOURCES ... [DEPS ...] [TYPE_LISTS ...] [NO_TYPE_TABLE])
# A Google Benchmark program, run briefly by the test command.
function(kw_add_benchmark name)
  if(NOT KW_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "NO_TYPE_TABLE" "" "SOURCES;DEPS;TYPE_LISTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kwBenchMain)
  kw_program_type_table(${name})
  set_property(GLOBAL APPEND PROPERTY KW_BENCHMARKS ${name})
endfunction()

# kw_fuzz_definitions(<library> <definition>...)
# Definitions that only the fuzz targets' copy of a library is built with (a
# fuzz input must not name files to open; bounds that keep one input short).
# In a tree of fuzz targets alone they are set on the library itself. In a
# tree that also builds the tests (the sanitizer tree, which builds the fuzz
# targets too, so that no library is compiled twice for them), the library's
# sources are compiled once more with the definitions, and those objects are
# linked into each fuzz target that links the library: they define every
# symbol of the library, so none of its own members is pulled in.
function(kw_fuzz_definitions lib)
  if(NOT KW_BUILD_FUZZERS)
    return()
  endif()
  if(NOT KW_BUILD_TESTS)
    target_compile_definitions(${lib} PRIVATE ${ARGN})
    return()
  endif()
  get_target_property(sources ${lib} SOURCES)
  get_target_property(links ${lib} LINK_LIBRARIES)
  add_library(${lib}FuzzObjects OBJECT ${sources})
  target_link_libraries(${lib}FuzzObjects PRIVATE ${lib} ${links})
  target_compile_definitions(${lib}FuzzObjects PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS> ${ARGN})
  target_compile_options(${lib}FuzzObjects PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_OPTIONS>)
  set_property(GLOBAL APPEND PROPERTY KW_FUZZ_VARIANTS ${lib})
endfunction()

# Deferred for each fuzz target (every library exists by then): the fuzz
# copies of the libraries it links.
function(kw_link_fuzz_variants target)
  get_property(variants GLOBAL PROPERTY KW_FUZZ_VARIANTS)
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS variants)
    kw_links(linked ${lib} ${deps})
    if(linked)
      target_link_libraries(${target} PRIVATE ${lib}FuzzObjects)
    endif()
  endforeach()
endfunction()

# kw_add_fuzzer(<name> SOURCES ... [DEPS ...] [TYPE_LISTS ...] [NO_TYPE_TABLE] CORPUS <dir>
#               [TIMEOUT <seconds>] [DICT <file>])
# TIMEOUT is libFuzzer's -timeout for one input in the test command's brief
# runs (default 60): a target whose inputs must never take long sets it lower,
# so that a slow input shows as a finding. DICT is a libFuzzer dictionary
# (-dict) for those runs.
function(kw_add_fuzzer name)
  cmake_parse_arguments(ARG "NO_TYPE_TABLE" "CORPUS;TIMEOUT;DICT" "SOURCES;DEPS;TYPE_LISTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  kw_program_type_table(${name})
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL kw_link_fuzz_variants [[${name}]])")
  # scripts/test runs every target from build/<config>/fuzz, wherever it is declared.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  kw_stage_target(${name})
  set_property(GLOBAL APPEND PROPERTY KW_FUZZ_TARGETS ${name})
  set_property(TARGET ${name} PROPERTY KW_FUZZ_COVERAGE ON)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  set_property(GLOBAL APPEND PROPERTY KW_FUZZERS "${name}=${ARG_CORPUS}=${ARG_TIMEOUT}=${ARG_DICT}")
endfunction()

# Called once at the end of the top-level list file. With fuzzer-no-link in
# KW_SANITIZE, once every target and every fuzz target's links exist, each
# library that a fuzz target links, directly or through other libraries, is
# compiled with libFuzzer's coverage instrumentation; nothing else is. The set
# follows the links as they are declared, so it cannot go stale.
# A library whose unit tests the comparison tracing makes too slow keeps the
# edge counters but drops that tracing: set its target property
# KW_FUZZ_TRACE_CMP to OFF, with the measurement in a comment beside it.
function(kw_add_fuzz_coverage)
  if(NOT "fuzzer-no-link" IN_LIST KW_SANITIZE)
    return()
  endif()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kw_apply_fuzz_coverage)
endfunction()

function(kw_apply_fuzz_coverage)
  get_property(fuzzers GLOBAL PROPERTY KW_FUZZ_TARGETS)
  set(pending "")
  foreach(fuzzer IN LISTS fuzzers)
    get_target_property(links ${fuzzer} LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endforeach()
  set(seen "")
  set(covered "")
  while(pending)
    list(POP_FRONT pending item)
    # A static library's private links appear as $<LINK_ONLY:...> in its
    # interface; other generator expressions name no library of ours.
    if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(item MATCHES "\\$<" OR NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
      set_property(TARGET ${item} PROPERTY KW_FUZZ_COVERAGE ON)
      list(APPEND covered ${item})
    endif()
  endwhile()
  list(LENGTH covered count)
  list(SORT covered)
  message(STATUS "Coverage instrumentation for the fuzz targets on ${count} libraries")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-coverage-libraries.txt "")
  foreach(lib IN LISTS covered)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz-coverage-libraries.txt "${lib}\n")
  endforeach()
endfunction()

# kw_install_with_runpath(<target> DESTINATION <folder> [RUNPATH <entry>...] [COMPONENT <name>])
# Installs a library, module or program and gives the installed copy the
# RUNPATH entries listed (none: no RUNPATH). install(TARGETS) rewrites the
# RUNPATH of the installed copy in place and, to make room for that, pads the
# build tree's RUNPATH with an empty entry (a trailing ":"), which the loader
# takes for the working folder: a library of the same name there would be
# loaded instead. Installed this way, the build tree keeps the RUNPATH it was
# linked with. A versioned library's name links are installed beside it.
function(kw_install_with_runpath target)
  cmake_parse_arguments(ARG "" "DESTINATION;COMPONENT" "RUNPATH" ${ARGN})
  set(component)
  if(ARG_COMPONENT)
    set(component COMPONENT ${ARG_COMPONENT})
  endif()
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${ARG_DESTINATION} ${component})
  get_target_property(version ${target} VERSION)
  get_target_property(type ${target} TYPE)
  if(version AND type STREQUAL "SHARED_LIBRARY")
    install(FILES $<TARGET_SONAME_FILE:${target}> $<TARGET_LINKER_FILE:${target}>
            DESTINATION ${ARG_DESTINATION} ${component})
  endif()
  set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ARG_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  string(JOIN ":" runpath ${ARG_RUNPATH})
  if(runpath)
    install(CODE "file(RPATH_SET FILE \"${file}\" NEW_RPATH \"${runpath}\")" ${component})
  else()
    install(CODE "file(RPATH_REMOVE FILE \"${file}\")" ${component})
  endif()
endfunction()
