kw_add_test(kwArucoMarkerDetectorTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerDetectorSettingsTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerCandidatesTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/CornerRefinementTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerDetectorTests.cpp
  DEPS kwAruco)

# OpenCV's own marker module (an imported target of the layer's OpenCV
# package) is the oracle only; kwAruco never links it.
kw_add_test(kwArucoMarkerSceneTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerDetectorSceneTests.cpp
  DEPS kwAruco kwTestSupport opencv_aruco)

if(KW_BUILD_FUZZERS)
  kw_add_fuzzer(fuzz_aruco_marker_detector
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/MarkerDetectorFuzzer.cpp
    DEPS kwAruco
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/markerdetector
    TIMEOUT 10)
endif()

kw_add_benchmark(kwArucoMarkerDetectorBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/MarkerDetectorBench.cpp
  DEPS kwAruco kwTestSupport opencv_aruco)
