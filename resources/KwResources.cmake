# The files built into the SDK, per memory scheme, in registration order.
# Each list is turned into a registration function by VFSResourceGenerator;
# a function's source is regenerated only when one of its files changes.
set(KW_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)

set(KW_TRACKING_DEVICES_RESOURCES
  DeviceUEyeCameraMultiView_v1/DeviceUEyeCameraMultiView.kwt
  DeviceUEyeCameraMultiView_v1/APTemplate_VideoSource.kwt
  DeviceCamera_v1/DeviceCamera.kwt
  DeviceCamera_v1/VideoSource_Linux.kwt
  DeviceCamera_v1/VideoSource_Windows.kwt
  DeviceCamera_v1/VideoSource_iOS.kwt
  DeviceCamera_v1/VideoSource_Android.kwt
  DeviceCamera_v1/VideoSource_MacOS.kwt
  DeviceCamera_v1/VideoSource_HoloLens.kwt
  DeviceAzureKinect_v1/DeviceAzureKinect.kwt
  DeviceAzureKinect_v1/APTemplate_VideoSource.kwt
  MainDevices.json
)

set(KW_TRACKING_PIPELINES_RESOURCES
  CameraCalibration_v1/APTemplate_CameraCalibration.kwt
  CameraCalibration_v1/DSTemplate_CameraCalibration.kwt
  CameraCalibration_v1/CameraCalibration.kwt
  CalibrationCubeReconstruction_v1/CalibrationCubeReconstruction.kwt
  MultiMarkerSLAM_v1/MultiMarkerSLAM.kwt
  MultiMarkerSLAM_v1/DSTemplate_MultiMarkerSLAM.kwt
  MultiMarkerSLAM_v1/APTemplate_MultiMarkerSLAM.kwt
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0005_40_49.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0001_16201814.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0007_15_24.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0011_0515253545.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_A3_5x5.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0002_10_19.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_Omvard_01.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0010_0010203040.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0012_0204.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_Omvard_02.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0013_0313233343.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0006_05_14.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0002_26202224.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0009_35_44.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0013_0919293948.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0008_25_34.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0003_20_29.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_A4_2x2.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0001_00_2x2.xml
  MultiViewCubeCalibration_v1/CalibrationCubes/Cube_0001_00_09.xml
  MultiViewCubeCalibration_v1/APTemplate_VisualOutput.kwt
  MultiViewCubeCalibration_v1/DSTemplate.kwt
  MultiViewCubeCalibration_v1/MultiViewCubeCalibration.kwt
)

# kw_embedded_resources(<out-var>): adds the generation steps and returns the
# generated sources in <out-var>.
function(kw_embedded_resources out_var)
  set(generated)
  foreach(spec "tracking-devices;registerDeviceResources;KW_TRACKING_DEVICES_RESOURCES"
               "tracking-pipelines;registerPipelineResources;KW_TRACKING_PIPELINES_RESOURCES")
    list(GET spec 0 scheme)
    list(GET spec 1 function)
    list(GET spec 2 list_var)
    set(names ${${list_var}})
    set(inputs)
    foreach(name IN LISTS names)
      list(APPEND inputs ${KW_RESOURCE_DIR}/${scheme}/${name})
    endforeach()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/KRVEmbedded_${function}.cpp)
    add_custom_command(
      OUTPUT ${output}
      COMMAND VFSResourceGenerator ${output} ${function} ${scheme} ${KW_RESOURCE_DIR}/${scheme} ${names}
      DEPENDS VFSResourceGenerator ${inputs} ${KW_RESOURCE_DIR}/KwResources.cmake
      COMMENT "Embedding ${scheme} resources"
      VERBATIM)
    list(APPEND generated ${output})
  endforeach()
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
