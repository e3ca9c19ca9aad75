# Dictionary marker codes and their decoder. OpenCV's marker module (a target
# of the OpenCV package the layer found) draws markers for the tests and reads
# the same candidates in the benchmark pair.

kw_add_test(kwArucoDictionaryTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DictionaryCodesTests.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/DictionaryMarkerDecoderTests.cpp
  DEPS kwAruco kwTestSupport opencv_aruco)

# Detections of two trackers at once, also under ThreadSanitizer.
kw_add_test(kwArucoDictionaryThreadTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/DictionaryDecoderThreadsTest.cpp
  DEPS kwAruco
  LABELS threaded)

kw_add_benchmark(kwArucoDictionaryBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/DictionaryDecodeBench.cpp
  DEPS kwAruco opencv_aruco)

if(KW_BUILD_FUZZERS)
  kw_add_fuzzer(fuzz_aruco_dictionary_file
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/DictionaryFileFuzzer.cpp
    DEPS kwAruco
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/dictionary_file
    TIMEOUT 10)
  kw_add_fuzzer(fuzz_aruco_dictionary_detect
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/DictionaryDecodeFuzzer.cpp
    DEPS kwAruco
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/dictionary_detect
    TIMEOUT 5)
endif()
