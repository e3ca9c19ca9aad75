# Dictionary marker codes and their decoder.
kw_add_test(kwArucoDictionaryTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DictionaryCodesTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/DictionaryMarkerDecoderTests.cpp
  DEPS kwAruco kwTestSupport)

# Detections of two trackers at once, also under ThreadSanitizer.
kw_add_test(kwArucoDictionaryThreadTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DictionaryDecoderThreadsTest.cpp
  DEPS kwAruco
  LABELS threaded)
