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
