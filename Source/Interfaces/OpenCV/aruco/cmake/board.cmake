kw_add_test(kwArucoBoardTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/BoardTests.cpp
  DEPS kwAruco kwTestSupport)

if(KW_BUILD_FUZZERS)
  kw_add_fuzzer(fuzz_aruco_board_files
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/BoardFilesFuzzer.cpp
    DEPS kwAruco
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/boardfiles
    TIMEOUT 10)
endif()
