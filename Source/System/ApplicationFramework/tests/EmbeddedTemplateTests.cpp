// The built-in pipeline templates expanded by the template engine: for the
// documented variable sets they give the listed action structure. The engine
// reads templates through the VFS context here, as the application does.
#include <gtest/gtest.h>

#include <sstream>

#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "XML/XMLTree.h"
#include "cpptempl/cpptemplParser.h"

using namespace cpptempl;

namespace {

// Fixture that expands a template and offers helpers for walking the resulting XML. Nodes handed
// out belong to the document of the latest load, so a test that loads a second template must not
// go on using nodes from the first.
class EmbeddedTemplates : public testing::Test {
 protected:
  // Expands and parses a template; the returned node is the document's root element.
  XMLTree::Node* load(const std::string& uri, data_map& data) {
    // Stands in for real macro expansion: each macro becomes a single element, so it counts as one
    // step when children are counted. The text is placed in single quotes and must not contain one
    // itself.
    const MacroExpander macros = [](const std::string& text) { return "<Macro text='" + text + "'/>"; };
    expanded = parseFile(uri, data, macros, RenderOptions(RenderOptions::EscapeXml));
    document = std::make_unique<XMLTree::Node>();
    std::istringstream in(expanded);
    std::string errors;
    document->parse(in, &errors);
    // Non-fatal checks are used because a fatal gtest assertion needs a function returning void. A
    // failure is recorded with the expanded text, and the function still returns, possibly with
    // null.
    EXPECT_TRUE(errors.empty()) << errors << "\n" << expanded;
    std::vector<XMLTree::Node*> roots;
    document->findChildren("Korvelle2", roots);
    EXPECT_EQ(roots.size(), 1u) << expanded;
    return roots.empty() ? nullptr : roots[0];
  }
  // Returns the index-th direct child of that name, or null. The index is decremented just for
  // children whose name matches, since && stops earlier: with index 1 the first match lowers it to
  // 0 and is passed over, and the second is returned.
  static XMLTree::Node* child(XMLTree::Node* node, const std::string& name, std::size_t index = 0) {
    for (XMLTree::Node* c : node->children)
      if (c->name == name && index-- == 0) return c;
    return nullptr;
  }
  // Finds a pipe by its name attribute and returns the first match or null. Pipes without a name
  // are passed over, as getAttribute gives null for them.
  static XMLTree::Node* pipeNamed(XMLTree::Node* node, const std::string& pipeName) {
    std::vector<XMLTree::Node*> pipes;
    node->findChildren("ActionPipe", pipes);
    for (XMLTree::Node* pipe : pipes)
      if (pipe->getAttribute("name") && *pipe->getAttribute("name") == pipeName) return pipe;
    return nullptr;
  }
  static std::vector<std::string> names(XMLTree::Node* node) {
    std::vector<std::string> result;
    for (XMLTree::Node* c : node->children) result.push_back(c->name);
    return result;
  }
  // Lists the val of each key in order. A key without val becomes an empty string instead of being
  // left out, so list positions still match key positions. An action without a Keys element gives
  // an empty list.
  static std::vector<std::string> keys(XMLTree::Node* action) {
    std::vector<std::string> result;
    if (XMLTree::Node* list = child(action, "Keys"))
      for (XMLTree::Node* key : list->children) result.push_back(key->getAttribute("val") ? *key->getAttribute("val") : "");
    return result;
  }
  // Accepts a null node, so a child that was not found shows up as a failed comparison and not as
  // a crash. The marker text also keeps a missing attribute apart from an empty one.
  static std::string attribute(XMLTree::Node* node, const std::string& name) {
    const std::string* value = node ? node->getAttribute(name) : nullptr;
    return value ? *value : std::string("<absent>");
  }
  // Variables common to the camera tests. Flags are passed as the texts "0" and "1".
  // UNDISTORT_IMAGE and the depth flags are left out, so a test that doesn't add them also covers
  // how the template treats them when undefined.
  static data_map cameraData(const std::string& system) {
    data_map data;
    data["SYSTEM_NAME"] = system;
    data["CAMERA_MODE"] = std::string("640x480");
    data["CAMERA_INTERNAL_DEVICEID"] = std::string("0");
    data["SMART_DOWNSAMPLE_DISABLED"] = std::string("0");
    data["SMART_DOWNSAMPLE_MAX_RES"] = std::string("640");
    data["CAMERA_AUTOFOCUS"] = std::string("1");
    return data;
  }

  std::string expanded;
  std::unique_ptr<XMLTree::Node> document;
};

TEST_F(EmbeddedTemplates, MacOSCameraHasFourSteps) {
  data_map data = cameraData("MacOS");
  XMLTree::Node* root = load("tracking-devices:DeviceCamera_v1/DeviceCamera.kwt", data);
  ASSERT_NE(root, nullptr);
  XMLTree::Node* main = child(root, "ActionPipe");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(attribute(main, "name"), "main");
  // The intrinsics are adapted twice, before and after the resize, so children[3] below is the
  // second adaptation.
  EXPECT_EQ(names(main), (std::vector<std::string>{"VideoSourceAppleAction", "AdaptIntrinsicDataToImageAction",
                                                   "SmartImageResizeAction", "AdaptIntrinsicDataToImageAction"}));
  // The element is a VideoSourceAppleAction, yet its name attribute is the same VideoSourceAction
  // as on the other platforms.
  EXPECT_EQ(attribute(main->children[0], "name"), "VideoSourceAction");
  EXPECT_EQ(attribute(child(main->children[0], "ActionConfig"), "mode"), "640x480");
  EXPECT_EQ(keys(main->children[3]), (std::vector<std::string>{"CurrentImageRGBA", "IntrinsicDataDisplay", "IntrinsicData"}));
  EXPECT_NE(child(root, "DataSet"), nullptr);
}

TEST_F(EmbeddedTemplates, EveryPlatformNamesItsSourceVideoSourceAction) {
  // Each pair gives a platform and the number of steps expected in its main pipe when
  // UNDISTORT_IMAGE is not set.
  const std::pair<const char*, std::size_t> platforms[] = {{"MacOS", 4}, {"iOS", 4}, {"Linux", 5}, {"Windows", 5},
                                                           {"Android", 4}, {"HoloLens", 5}};
  for (const auto& [system, steps] : platforms) {
    SCOPED_TRACE(system);
    data_map data = cameraData(system);
    data["EXTERNAL_SLAM_DRAWPOINTS"] = std::string("0");
    XMLTree::Node* main = child(load("tracking-devices:DeviceCamera_v1/DeviceCamera.kwt", data), "ActionPipe");
    ASSERT_NE(main, nullptr);
    // HoloLens ends with the intrinsics copy macro, here a placeholder element.
    EXPECT_EQ(main->children.size(), steps);
    EXPECT_EQ(attribute(main->children[0], "name"), "VideoSourceAction");
  }
  // A platform the template doesn't know must stop the expansion with an exception, not yield a
  // pipe without a source. No document is needed, so parseFile is called without going through
  // load.
  data_map unknown = cameraData("Plan9");
  EXPECT_THROW(parseFile("tracking-devices:DeviceCamera_v1/DeviceCamera.kwt", unknown, MacroExpander(), RenderOptions()),
               TemplateException);
}

TEST_F(EmbeddedTemplates, LinuxCameraUndistortsOnRequest) {
  for (const char* undistort : {"0", "1"}) {
    SCOPED_TRACE(undistort);
    data_map data = cameraData("Linux");
    data["UNDISTORT_IMAGE"] = std::string(undistort);
    XMLTree::Node* main = child(load("tracking-devices:DeviceCamera_v1/DeviceCamera.kwt", data), "ActionPipe");
    ASSERT_NE(main, nullptr);
    const bool on = undistort[0] == '1';
    // Undistortion adds one step, found at index 2, and leaves the source in first place.
    EXPECT_EQ(main->children.size(), on ? 6u : 5u);
    EXPECT_EQ(main->children[0]->name, "VideoSourceAction_RGB");
    EXPECT_EQ(attribute(main->children[0], "name"), "VideoSourceAction");
    // With undistortion on, the source stores its picture under the Dist key, which keeps the raw
    // image apart from CurrentImageRGB.
    EXPECT_EQ(keys(main->children[0])[0], on ? "CurrentImageRGBDist" : "CurrentImageRGB");
    // Mode and unit match CAMERA_MODE and CAMERA_INTERNAL_DEVICEID from cameraData. No variable is
    // set for brightness, contrast, exposure, saturation, sharpness or white balance, so those
    // values come from the template itself.
    EXPECT_EQ(attribute(child(main->children[0], "ActionConfig"), "source_url"),
              "ds://mode=640x480;unit=0;AutoBrightness=1;AutoContrast=1;AutoExposure=1;AutoFocus=1;AutoSaturation=1;"
              "AutoSharpness=0;AutoWhiteBalance=1;");
    if (on) {
      EXPECT_EQ(main->children[2]->name, "ImageUndistortActionOCV");
    }
  }
}

TEST_F(EmbeddedTemplates, IOSDepthKeys) {
  data_map data = cameraData("iOS");
  data["ENABLE_DEPTH_DATA"] = std::string("1");
  data["SMOOTH_DEPTH_DATA"] = std::string("0");
  data["EXTERNAL_SLAM_DRAWPOINTS"] = std::string("0");
  XMLTree::Node* main = child(load("tracking-devices:DeviceCamera_v1/DeviceCamera.kwt", data), "ActionPipe");
  ASSERT_NE(main, nullptr);
  const std::vector<std::string> sourceKeys = keys(main->children[0]);
  // Fatal, because the fixed indices below would run past the end of a shorter list.
  ASSERT_EQ(sourceKeys.size(), 8u);
  EXPECT_EQ(sourceKeys[4], "CurrentImageDepth");
  EXPECT_EQ(sourceKeys[5], "CurrentImageConfidenceMap");
  // With smoothing off, the last two slots are still present but empty, so the list keeps its
  // eight positions.
  EXPECT_EQ(sourceKeys[6], "");
  EXPECT_EQ(sourceKeys[7], "");
  // One step more than the four iOS has without depth: MakeDepthIntrinsicData is inserted at index
  // 2.
  ASSERT_EQ(main->children.size(), 5u);
  EXPECT_EQ(attribute(main->children[2], "name"), "MakeDepthIntrinsicData");
}

TEST_F(EmbeddedTemplates, MultiViewCameraSources) {
  data_map data;
  data["MULTIVIEW_CAM_COUNT"] = std::string("3");
  for (int i = 0; i < 3; ++i) {
    data_map camera;
    camera["CAMERA_IDX"] = std::to_string(i);
    // Only the middle camera is undistorted. A template that applied one setting to all cameras,
    // or took it from the first or last, would fail the checks below.
    camera["UNDISTORT_IMAGE"] = std::string(i == 1 ? "1" : "0");
    camera["VIDEO_INPUT_SOURCE_URL"] = "ueye://unit=" + std::to_string(i);
    data["MULTIVIEW_CAM_LIST"].push_back(data_ptr(std::move(camera)));
  }
  XMLTree::Node* root = load("tracking-devices:DeviceUEyeCameraMultiView_v1/DeviceUEyeCameraMultiView.kwt", data);
  XMLTree::Node* acquisition = pipeNamed(root, "UeyeImageSourceAcquisitionMV");
  ASSERT_NE(acquisition, nullptr);
  // The 3 closing the element name is the camera count, not an index.
  XMLTree::Node* source = child(acquisition, "MultiVideoSourceActionUeye3");
  ASSERT_NE(source, nullptr);
  // The blank at the end belongs to the expected name; attribute() returns the value untrimmed and
  // the comparison is exact.
  EXPECT_EQ(attribute(source, "name"), "MultiVideoSourceActionUeye_3 ");
  // Only camera 1 delivers to a Dist key, in line with its own UNDISTORT_IMAGE.
  EXPECT_EQ(keys(source), (std::vector<std::string>{"CurrentImageRGB0", "CurrentImageRGBDist1", "CurrentImageRGB2"}));
  XMLTree::Node* config = child(source, "ActionConfig");
  // Camera 0 becomes the master and the others are slaves numbered by their camera index, so there
  // is no slaveSource_0 to look for.
  EXPECT_EQ(attribute(config, "masterSource"), "ueye://unit=0");
  EXPECT_EQ(attribute(config, "slaveSource_1"), "ueye://unit=1");
  EXPECT_EQ(attribute(config, "slaveSource_2"), "ueye://unit=2");
  for (int i = 0; i < 3; ++i) {
    XMLTree::Node* pipe = pipeNamed(root, "ImagePreprocessing" + std::to_string(i));
    ASSERT_NE(pipe, nullptr);
    // Each camera has its own preprocessing pipe, and undistortion adds a second step to that of
    // camera 1 alone.
    EXPECT_EQ(pipe->children.size(), i == 1 ? 2u : 1u);
  }
}

TEST_F(EmbeddedTemplates, AzureKinectUndistortsColourAndDepth) {
  // The system name is left empty: this template has to give its full pipe without one.
  data_map data = cameraData("");
  data["UNDISTORT_IMAGE"] = std::string("1");
  XMLTree::Node* main = child(load("tracking-devices:DeviceAzureKinect_v1/DeviceAzureKinect.kwt", data), "ActionPipe");
  ASSERT_NE(main, nullptr);
  // Guards the fixed indices below. Colour and depth are undistorted in two separate steps, both
  // ahead of the conversion to RGBA.
  ASSERT_EQ(main->children.size(), 7u);
  EXPECT_EQ(attribute(main->children[2], "name"), "ImageUndistortOCVAction");
  EXPECT_EQ(attribute(main->children[3], "name"), "ImageUndistortOCVActiontDepth");
  EXPECT_EQ(main->children[4]->name, "ImageConvertAction_RGB_RGBA");
}

TEST_F(EmbeddedTemplates, MultiMarkerSLAM) {
  for (const char* trackingOnly : {"1", "0"}) {
    data_map data;
    data["TRACKINGONLY"] = std::string(trackingOnly);
    data["KEEPIMAGESINMEMORY"] = std::string("0");
    // The numbers have a gap and don't start at 0, so the names Marker_3 and Marker_7 can come
    // only from MARKER_IDX and not from a loop counter.
    for (const char* index : {"3", "7"}) {
      data_map marker;
      marker["MARKER_IDX"] = std::string(index);
      marker["MARKER_HALFSIZE"] = std::string("0.05");
      data["MULTIMARKER_LIST"].push_back(data_ptr(std::move(marker)));
    }
    XMLTree::Node* root = load("tracking-pipelines:MultiMarkerSLAM_v1/MultiMarkerSLAM.kwt", data);
    ASSERT_NE(root, nullptr);
    for (const char* pipe : {"ImageSourceAP", "MarkerTrackAP", "MarkerReconAP", "AlignmentAP", "ResetAP"})
      EXPECT_NE(pipeNamed(root, pipe), nullptr) << pipe;
    // Tracking only switches the reconstruction pipe off through its enabled attribute; the pipe
    // itself stays in the document, as the loop above requires in both runs.
    EXPECT_EQ(attribute(pipeNamed(root, "MarkerReconAP"), "enabled"), trackingOnly[0] == '1' ? "0" : "1");
    XMLTree::Node* world = nullptr;
    for (XMLTree::Node* c : child(root, "DataSet")->children)
      if (c->name == "World" && attribute(c, "key") == "World") world = c;
    ASSERT_NE(world, nullptr);
    std::vector<std::string> objects;
    for (XMLTree::Node* c : world->children) objects.push_back(attribute(c, "key"));
    // The order counts: markers come in list order, followed by the tracker's internals.
    // children[0] below relies on it to be Marker_3.
    EXPECT_EQ(objects, (std::vector<std::string>{"Marker_3", "Marker_7", "MarkerTrackerInternals"}));
    std::vector<XMLTree::Node*> corners;
    world->children[0]->findChildren("HomgPoint3d", corners);
    ASSERT_EQ(corners.size(), 4u);
    // A half size of 0.05 puts the first corner at x = -0.05 and y = 0.05, so the coordinates are
    // measured from the marker's centre.
    EXPECT_EQ(attribute(corners[0], "x"), "-0.05");
    EXPECT_EQ(attribute(corners[0], "y"), "0.05");
  }
}

TEST_F(EmbeddedTemplates, CameraCalibrationAndCubeTemplates) {
  data_map calibration;
  calibration["KEEP_IMAGES_IN_MEMORY"] = std::string("0");
  XMLTree::Node* root = load("tracking-pipelines:CameraCalibration_v1/CameraCalibration.kwt", calibration);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(pipeNamed(root, "ChessboardRecognition"), nullptr);
  EXPECT_NE(pipeNamed(root, "Reset"), nullptr);
  std::vector<XMLTree::Node*> steps;
  root->findChildren("SFHAddAdditionalDataAction", steps);
  ASSERT_EQ(steps.size(), 1u);
  // The step is always emitted; KEEP_IMAGES_IN_MEMORY set to "0" merely disables it.
  EXPECT_EQ(attribute(steps[0], "enabled"), "0");

  // No variables at all: the template must expand without them, and the refinement window size
  // checked below comes out as "0".
  data_map empty;
  // This load replaces the document, so root has to be assigned anew and the nodes in steps are no
  // longer used.
  root = load("tracking-pipelines:CalibrationCubeReconstruction_v1/CalibrationCubeReconstruction.kwt", empty);
  ASSERT_NE(root, nullptr);
  std::vector<XMLTree::Node*> detect;
  root->findChildren("CharucoBoardDetectAction", detect);
  ASSERT_EQ(detect.size(), 1u);
  EXPECT_EQ(attribute(child(detect[0], "ActionConfig"), "MinimumRefinementWindowSize"), "0");

  data_map multiView;
  for (int i = 0; i < 3; ++i) {
    data_map camera;
    camera["CAMERA_IDX"] = std::to_string(i);
    multiView["MULTIVIEW_CAM_LIST"].push_back(data_ptr(std::move(camera)));
  }
  root = load("tracking-pipelines:MultiViewCubeCalibration_v1/MultiViewCubeCalibration.kwt", multiView);
  ASSERT_NE(root, nullptr);
  // The numbered names show that the template makes one CubeTrack pipe for each entry of the
  // camera list, taking the number from CAMERA_IDX.
  for (const char* pipe : {"CollectCalibData_AP", "0_CubeTrack", "1_CubeTrack", "2_CubeTrack", "Calibration_AP",
                           "Resest_AP", "VisualOutput_AP", "Cam_2_AP"})
    EXPECT_NE(pipeNamed(root, pipe), nullptr) << pipe;
  std::vector<XMLTree::Node*> calibrations;
  root->findChildren("SFHStereoCalibrationAction", calibrations);
  ASSERT_EQ(calibrations.size(), 2u);
  EXPECT_EQ(attribute(calibrations[0], "name"), "SFHStereoCalibrationRobustified");
  // The first key joins the histories of all three cameras into one text, with a semicolon after
  // each, the last included. A different camera count would change this string.
  EXPECT_EQ(keys(calibrations[1])[0],
            "DS_FrameHistories.FrameHistory0;DS_FrameHistories.FrameHistory1;DS_FrameHistories.FrameHistory2;");
  std::vector<XMLTree::Node*> histories;
  root->findChildren("SparseFrameHistory", histories);
  EXPECT_EQ(histories.size(), 3u);
}

}  // namespace
