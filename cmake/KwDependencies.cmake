# System dependencies, all from Debian packages (see scripts/setup).
find_package(Threads REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
if(NOT TARGET JsonCpp::JsonCpp)
  add_library(JsonCpp::JsonCpp INTERFACE IMPORTED)
  target_link_libraries(JsonCpp::JsonCpp INTERFACE jsoncpp_lib)
endif()
if(KW_BUILD_TESTS OR KW_BUILD_ACCURACY_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
if(KW_BUILD_BENCHMARKS)
  find_package(benchmark CONFIG REQUIRED)
endif()
# Numerics: Eigen, Debian's reference LAPACK (with the single-threaded reference
# BLAS, so results do not depend on BLAS threading; prototypes from lapack.h of
# liblapacke-dev).
find_package(Eigen3 3.3 CONFIG REQUIRED)
find_package(LAPACK REQUIRED)
# xxHash (libxxhash-dev), one target for every user: cache-file names,
# finding equal value blobs, fingerprints of test outputs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET GLOBAL libxxhash)

# ViSP, a test and benchmark peer only. Its split Debian development packages
# (libvisp-mbt-dev) ship no CMake package file, so the header and the
# libraries are looked up one by one:
#   kw_find_visp(<prefix> HEADER <header> MODULES <module>...)
# sets <prefix>_INCLUDE_DIR, <prefix>_LIBRARIES (visp_<module> for each
# module) and <prefix>_MISSING (what was not found; empty when all was).
# ViSP 3.5's headers do not compile as C++20: a file that includes them is
# built as C++17.
function(kw_find_visp prefix)
  cmake_parse_arguments(ARG "" "HEADER" "MODULES" ${ARGN})
  find_path(${prefix}_INCLUDE_DIR ${ARG_HEADER} PATH_SUFFIXES ${CMAKE_LIBRARY_ARCHITECTURE})
  set(libraries "")
  set(missing "")
  if(NOT ${prefix}_INCLUDE_DIR)
    list(APPEND missing ${ARG_HEADER})
  endif()
  foreach(module ${ARG_MODULES})
    find_library(KW_VISP_${module}_LIBRARY visp_${module})
    if(KW_VISP_${module}_LIBRARY)
      list(APPEND libraries ${KW_VISP_${module}_LIBRARY})
    else()
      list(APPEND missing visp_${module})
    endif()
  endforeach()
  set(${prefix}_INCLUDE_DIR ${${prefix}_INCLUDE_DIR} PARENT_SCOPE)
  set(${prefix}_LIBRARIES ${libraries} PARENT_SCOPE)
  set(${prefix}_MISSING ${missing} PARENT_SCOPE)
endfunction()
