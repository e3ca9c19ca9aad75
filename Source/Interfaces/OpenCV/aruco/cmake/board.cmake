kw_add_test(kwArucoBoardTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/BoardTests.cpp
  DEPS kwAruco kwTestSupport)
