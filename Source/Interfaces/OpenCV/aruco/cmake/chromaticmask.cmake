kw_add_test(kwArucoChromaticMaskTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ChromaticMaskTests.cpp
  DEPS kwAruco kwTestSupport)
