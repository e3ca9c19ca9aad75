# OpenCV's own marker module (an imported target of the layer's OpenCV
# package) is the tests' oracle only; kwAruco never links it.

kw_add_test(kwArucoFiducidalMarkersTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/FiducidalMarkersTests.cpp
  DEPS kwAruco opencv_aruco)

if(KW_BUILD_FUZZERS)
  kw_add_fuzzer(fuzz_aruco_marker_code
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/MarkerCodeFuzzer.cpp
    DEPS kwAruco
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/markercode
    TIMEOUT 10)
endif()

kw_add_test(kwArucoBoardImageTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/BoardImageTests.cpp
  DEPS kwAruco)
