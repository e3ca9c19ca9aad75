kw_add_test(kwArucoCameraParametersTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/CameraParametersTests.cpp
  DEPS kwAruco kwTestSupport)

if(KW_BUILD_FUZZERS)
  kw_add_fuzzer(fuzz_aruco_camera_parameters
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CameraParametersFuzzer.cpp
    DEPS kwAruco
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/cameraparameters
    TIMEOUT 10)
endif()
