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

# OpenCV's marker module reads the same candidates in the benchmark pair.
find_package(OpenCV REQUIRED COMPONENTS core imgproc aruco)
kw_add_benchmark(kwArucoDictionaryBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench/DictionaryDecodeBench.cpp
  DEPS kwAruco ${OpenCV_LIBS})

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
