kw_add_test(kwArucoMarkerTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarkerTests.cpp
  DEPS kwAruco)
