# System dependencies, all from Debian packages (see scripts/setup).
find_package(Threads REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
if(NOT TARGET JsonCpp::JsonCpp)
  add_library(JsonCpp::JsonCpp INTERFACE IMPORTED)
  target_link_libraries(JsonCpp::JsonCpp INTERFACE jsoncpp_lib)
endif()
if(KW_BUILD_TESTS)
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
