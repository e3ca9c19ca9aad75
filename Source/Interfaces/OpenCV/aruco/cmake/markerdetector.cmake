kw_add_test(kwArucoMarkerDetectorTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerDetectorSettingsTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerCandidatesTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/CornerRefinementTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerDetectorTests.cpp
  DEPS kwAruco)
