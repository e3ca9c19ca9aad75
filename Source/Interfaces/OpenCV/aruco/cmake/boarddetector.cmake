kw_add_test(kwArucoBoardDetectorTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/BoardDetectorTests.cpp
  DEPS kwAruco kwTestSupport)
