kw_add_test(kwArucoErrorTests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ArucoErrorTests.cpp
  DEPS kwAruco)
