# Unity builds of the test programs.
#
# Under the sanitizers most of a tree's compile time goes to test files, and
# much of a test file's time to the headers every one of them includes
# (GoogleTest, GoogleMock, Eigen, the layers' own). A test program of two or
# more C++ files is compiled in batches instead: the build writes one source per
# KW_UNITY_BATCH_SIZE files that includes them in turn, so those headers are
# parsed once per batch. The tests and their names stay as they are; CTest
# runs every test on its own, so no result depends on the order of files.
#
# Files of one program share a translation unit within a batch, so they must
# not define the same names at file scope (anonymous namespaces and static
# functions included) or leave macros behind. A file that cannot share one is
# kept on its own with the source property SKIP_UNITY_BUILD_INCLUDE.
#
# On by default in the sanitizer trees, where the test programs are built and
# compile time counts most; off in the optimised tree, whose accuracy tables
# are built only when named. KW_UNITY_TESTS=OFF compiles every file on its own
# (to find which file a compile error comes from, for example).
if(KW_SANITIZE)
  set(kw_unity_tests_default ON)
else()
  set(kw_unity_tests_default OFF)
endif()
option(KW_UNITY_TESTS "Compile the test programs of several files in batches (unity build)" ${kw_unity_tests_default})
# Batches of 8 took 37 % less compile CPU than single files with gcc and 27 %
# less with clang and its precompiled GoogleTest headers; batches of 4 saved
# 35 % and 21 %.
set(KW_UNITY_BATCH_SIZE 8 CACHE STRING "Number of test files compiled together in one batch")

# kw_unity_sources(<out> <target> <source> ...)
# Gives the sources <target> is to be compiled from: with two or more C++
# sources, one batch file per KW_UNITY_BATCH_SIZE of them (in their order),
# each including its files in turn, followed by the sources that are not C++
# or are kept on their own; otherwise the sources as given.
#
# The batch files are written here rather than by CMake's own unity build,
# which includes each file by its absolute path: a batch then differs from one
# clone to the next, and the compiler cache (which takes paths inside the
# clone relative to it) misses every batch in a fresh clone. These batches
# include their files by paths relative to the batch file, so every clone
# writes the same text. A batch is written again only when its text changes.
function(kw_unity_sources out target)
  set(${out} ${ARGN} PARENT_SCOPE)
  if(NOT KW_UNITY_TESTS)
    return()
  endif()
  kw_cxx_source_count(count ${ARGN})
  if(count LESS 2)
    return()
  endif()
  set(batched "")
  set(rest "")
  foreach(source IN LISTS ARGN)
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUDE)
    if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT skip)
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND batched "${path}")
    else()
      list(APPEND rest "${source}")
    endif()
  endforeach()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}.unity")
  set(batches "")
  set(text "")
  set(in_batch 0)
  set(index 0)
  list(LENGTH batched total)
  set(seen 0)
  foreach(path IN LISTS batched)
    file(RELATIVE_PATH relative "${folder}" "${path}")
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR seen "${seen} + 1")
    if(in_batch EQUAL KW_UNITY_BATCH_SIZE OR seen EQUAL total)
      set(batch "${folder}/batch_${index}.cpp")
      file(CONFIGURE OUTPUT "${batch}"
        CONTENT "/* Test files of ${target} compiled together (written by the build). */\n${text}"
        @ONLY)
      list(APPEND batches "${batch}")
      set(text "")
      set(in_batch 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${batches} ${rest} PARENT_SCOPE)
endfunction()
