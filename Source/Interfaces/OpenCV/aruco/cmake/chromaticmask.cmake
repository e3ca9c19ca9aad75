kw_add_test(kwArucoChromaticMaskTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ChromaticMaskTests.cpp
  DEPS kwAruco kwTestSupport)
kw_add_test(kwArucoChromaticMaskThreadTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ChromaticMaskThreadTests.cpp
  DEPS kwAruco kwTestSupport
  LABELS threaded)
