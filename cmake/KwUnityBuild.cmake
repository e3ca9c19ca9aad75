# Unity builds of the test programs.
#
# Under the sanitizers most of a tree's compile time goes to test files, and
# much of a test file's time to the headers every one of them includes
# (GoogleTest, GoogleMock, Eigen, the layers' own). A test program of two or
# more C++ files is compiled in batches instead: CMake writes one source per
# KW_UNITY_BATCH_SIZE files that includes them in turn, so those headers are
# parsed once per batch. The tests and their names stay as they are. CMake
# links a program's batches last first, so a program run as a whole lists a
# later batch's tests before an earlier one's; CTest runs every test on its
# own, so no result depends on that order.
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

# kw_unity_build(<target> <source> ...)
# Makes <target> a batched unity build when it has two or more C++ sources.
function(kw_unity_build target)
  if(NOT KW_UNITY_TESTS)
    return()
  endif()
  kw_cxx_source_count(count ${ARGN})
  if(count LESS 2)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${KW_UNITY_BATCH_SIZE})
endfunction()
