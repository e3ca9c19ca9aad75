// The depth camera's plug-in as a host sees it, through kwSDK.h only: loaded
// by the plug-in manager for a device of type "azureKinect", listing the
// simulated devices among the cameras, its device node's outputs, and the
// model tracker fed with its depth frames. Each test runs in a process of
// its own (the plug-in stays loaded once accepted).

#include <gtest/gtest.h>

#include <dlfcn.h>
#if defined(KW_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "SimulatedFolders.h"
#include "kwSDK.h"

namespace {

// Collects log lines for as long as it is in scope, so a test chooses which stretch of log it
// checks by where it declares one. The listener is registered with the object's own address, which
// has to stay valid until the destructor removes it; the mutex member makes the class
// non-copyable.
class LogRecorder {
 public:
  LogRecorder() { kwAddLogListener(record, this); }
  ~LogRecorder() { kwRemoveLogListener(record, this); }
  // Counts lines, not occurrences: a line that holds the text twice still adds one, because the
  // comparison yields a bool. An empty text would match every recorded line.
  int count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos;
    return n;
  }
  int errors() { return count("ERROR"); }

 private:
  // Static because the listener is a plain function pointer; the object comes back through the
  // data argument. It takes the same lock as count(), so a line logged from another thread cannot
  // grow the vector while it is being searched.
  static void record(const char* text, void* self) {
    auto* r = static_cast<LogRecorder*>(self);
    std::lock_guard<std::mutex> lock(r->mutex_);
    r->lines_.push_back(text);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Joins the entries with colons, so {"/a", "/b"} becomes "/a:/b", and their order is the device
// index the tests expect back. An empty list sets the variable to an empty string rather than
// unsetting it, and an earlier value is overwritten.
void useDevices(const std::vector<std::string>& entries) {
  std::string list;
  for (const std::string& e : entries) list += (list.empty() ? "" : ":") + e;
  setenv("KW_SIMULATED_DEPTH_CAMERAS", list.c_str(), 1);
}

// The default size matters to callers: the undistortion test sizes its buffers for 1280 x 720 and
// the unlisted-device test expects that width.
KQTest::FolderOptions device(const std::string& serial, int width = 1280, int height = 720) {
  KQTest::FolderOptions o;
  o.serial = serial;
  o.colourWidth = width;
  o.colourHeight = height;
  return o;
}

// A parse failure is not reported: the result then lacks the expected members, which read as null,
// empty or zero and fail the caller's comparisons. The text must not be null, since its length is
// taken first.
Json::Value parse(const char* text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  reader->parse(text, text + std::strlen(text), &value, &errors);
  return value;
}

// The cameras of the device info whose deviceID starts with "DeviceAzureKinect".
std::vector<Json::Value> depthCameras(kwWorker* worker) {
  char* text = kwWorker_GetDeviceInfo(worker);
  const Json::Value info = parse(text);
  // The parsed value holds its own copy of the text, so the buffer can be released before the
  // cameras are read.
  kwReleaseBinaryBuffer(text);
  std::vector<Json::Value> cameras;
  for (const Json::Value& camera : info["availableCameras"])
    if (camera["deviceID"].asString().rfind("DeviceAzureKinect", 0) == 0) cameras.push_back(camera);
  return cameras;
}

struct Answer {
  bool called = false;
  std::string error;
};

void keepAnswer(const char* error, const char*, void* data) {
  auto* a = static_cast<Answer*>(data);
  a->called = true;
  a->error = error ? error : "";
}

// A configuration with the event test tracker (or `tracker`) and a device
// "kinect" of type "azureKinect" with `data`.
std::string configurationCommand(const Json::Value& data, const Json::Value& tracker = Json::Value()) {
  Json::Value root;
  root["type"] = "KorvelleTrackerConfig";
  root["version"] = 1;
  if (tracker.isNull()) {
    root["tracker"]["type"] = "eventTestTracker";
    root["tracker"]["version"] = 1;
  } else {
    root["tracker"] = tracker;
  }
  Json::Value input;
  input["type"] = "azureKinect";
  input["name"] = "kinect";
  // Null data leaves the key out altogether, which is a different configuration from an empty
  // object or from an object whose deviceID is null; tests use all three.
  if (!data.isNull()) input["data"] = data;
  root["inputs"].append(input);
  Json::Value command;
  command["name"] = "createTrackerFromString";
  // The configuration travels as a string inside the command, so it is serialised twice: here on
  // its own, then with its quotes escaped as part of the command.
  command["param"]["str"] = Json::writeString(Json::StreamWriterBuilder(), root);
  command["param"]["fakeFilename"] = "/tmp/azureKinect.json";
  return Json::writeString(Json::StreamWriterBuilder(), command);
}

// Owns the worker of each test. A test that deletes its worker early must set the pointer back to
// null, or TearDown would stop and delete it a second time.
class AzureKinectPlugin : public ::testing::Test {
 protected:
  void TearDown() override {
    if (worker) {
      kwWorker_Stop(worker);
      kwDelete_Worker(worker);
    }
  }
  // A started synchronous worker with the configuration loaded; the answer's error.
  std::string load(const Json::Value& data, const Json::Value& tracker = Json::Value()) {
    // Overwrites the pointer without deleting what it held, so a test that already has a worker
    // must delete it before calling this.
    worker = kwNew_SyncWorker();
    kwWorker_Start(worker);
    Answer answer;
    kwWorker_ProcessJsonCommandSync(worker, configurationCommand(data, tracker).c_str(), keepAnswer, &answer);
    EXPECT_TRUE(answer.called);
    // Tracking is started only after a successful load; on failure the worker is left as it is and
    // the caller gets the error text.
    if (answer.error.empty()) kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"runTracking\"}", nullptr, nullptr);
    return answer.error;
  }
  void sizeOf(const char* key, uint32_t* width, uint32_t* height) {
    kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "kinect", key);
    *width = kwImageWrapper_GetWidth(image);
    *height = kwImageWrapper_GetHeight(image);
    kwDelete_ImageWrapper(image);
  }
  kwWorker* worker = nullptr;
};

TEST_F(AzureKinectPlugin, AnotherHashIsRefusedAndClosedAgain) {
  useDevices({KQTest::writeDeviceFolder(device("000111"))});
  worker = kwNew_SyncWorker();
  // Created after the worker, so the count covers only what the two plug-in loads and the listings
  // log.
  LogRecorder log;
  EXPECT_FALSE(kwWorker_LoadPlugin(worker, "VideoAzureKinectD"));
  EXPECT_EQ(log.count("Version of kwSDK and VideoAzureKinect are not compatible."), 1);
  EXPECT_TRUE(depthCameras(worker).empty()) << "the refused library's provider is gone";
  EXPECT_TRUE(kwWorker_LoadPlugin(worker, "VideoAzureKinect"));
  EXPECT_EQ(depthCameras(worker).size(), 1u);
}

TEST_F(AzureKinectPlugin, ListsDevicesInIndexOrder) {
  useDevices({KQTest::writeDeviceFolder(device("000111")), KQTest::writeDeviceFolder(device("000222"))});
  worker = kwNew_SyncWorker();
  ASSERT_TRUE(kwWorker_LoadPlugin(worker, "VideoAzureKinect"));
  // registerAllTypes once more registers nothing new and logs nothing.
  LogRecorder log;
  // Finds the plug-in's file from the SDK's own: an SDK at /x/lib/sdk.so gives the folder /x/lib/.
  // Without a slash, rfind returns npos, adding one wraps it to zero, and the bare file name
  // remains.
  Dl_info sdk{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&kwGetVersionMajor), &sdk));
  std::string path = sdk.dli_fname;
  path = path.substr(0, path.rfind('/') + 1) + "libKQVideoAzureKinect.so";
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so this also shows
  // that LoadPlugin loaded this very file. The handle adds a reference, which dlclose gives back.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(library);
  auto registerAll = reinterpret_cast<void (*)()>(dlsym(library, "registerAllTypes"));
  ASSERT_TRUE(registerAll);
  registerAll();
  dlclose(library);
  EXPECT_EQ(log.count("ERROR") + log.count("WARNING"), 0);

  const std::vector<Json::Value> cameras = depthCameras(worker);
  ASSERT_EQ(cameras.size(), 2u);
  const char* serials[] = {"000111", "000222"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(cameras[i]["deviceID"].asString(), std::string("DeviceAzureKinect") + serials[i]);
    EXPECT_EQ(cameras[i]["internalID"].asString(), std::to_string(i));
    EXPECT_EQ(cameras[i]["cameraName"].asString(), std::string(serials[i]) + " Korvelle Azure Kinect Interface");
    EXPECT_TRUE(cameras[i]["supportsDepthData"].asBool());
    EXPECT_FALSE(cameras[i]["supportsSmoothedDepthData"].asBool());
  }
}

TEST_F(AzureKinectPlugin, DevicesThatFailAreLeftOutWithAWarning) {
  // The three devices take indices 0, 1 and 2. The two failing ones keep their places, so the
  // survivor is listed with internalID 2, and its empty serial leaves just the prefix as its
  // deviceID.
  KQTest::FolderOptions noOpen = device("000111"), noSerial = device("000222"), empty = device("");
  noOpen.extra["fail"]["open"] = true;
  noSerial.extra["fail"]["serialNumber"] = true;
  useDevices({KQTest::writeDeviceFolder(noOpen), KQTest::writeDeviceFolder(noSerial), KQTest::writeDeviceFolder(empty)});
  worker = kwNew_SyncWorker();
  ASSERT_TRUE(kwWorker_LoadPlugin(worker, "VideoAzureKinect"));
  LogRecorder log;
  const std::vector<Json::Value> cameras = depthCameras(worker);
  EXPECT_EQ(log.count("Could not access device number 0: Failed to open device!"), 1);
  EXPECT_EQ(log.count("Could not access device number 1: Failed to read device serial number!"), 1);
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(cameras[0]["deviceID"].asString(), "DeviceAzureKinect");
  EXPECT_EQ(cameras[0]["internalID"].asString(), "2");
  EXPECT_EQ(cameras[0]["cameraName"].asString(), " Korvelle Azure Kinect Interface");
}

TEST_F(AzureKinectPlugin, DeviceIDChoosesTheDevice) {
  // The second device differs in colour size, so the size of the display image tells which device
  // was opened.
  useDevices({KQTest::writeDeviceFolder(device("000111")), KQTest::writeDeviceFolder(device("000222", 960, 540))});
  Json::Value data;
  data["deviceID"] = "DeviceAzureKinect000222";
  ASSERT_EQ(load(data), "");
  ASSERT_TRUE(kwWorker_RunOnceSync(worker));
  uint32_t width, height;
  sizeOf("imageDisplay", &width, &height);
  EXPECT_EQ(width, 960u);
  EXPECT_EQ(height, 540u);
}

TEST_F(AzureKinectPlugin, WithoutDeviceIDTheFirstDeviceUnlisted) {
  KQTest::FolderOptions second = device("000222");
  second.extra["fail"]["open"] = true;  // a listing would warn about it
  useDevices({KQTest::writeDeviceFolder(device("000111")), KQTest::writeDeviceFolder(second)});
  // Covers both ways of naming no device: no data at all, and a deviceID that is present but null.
  for (const Json::Value& data : {Json::Value(), [] {
         Json::Value d;
         d["deviceID"] = Json::Value();
         return d;
       }()}) {
    LogRecorder log;
    ASSERT_EQ(load(data), "");
    ASSERT_TRUE(kwWorker_RunOnceSync(worker));
    EXPECT_EQ(log.count("Could not access device number"), 0);
    uint32_t width, height;
    sizeOf("imageDisplay", &width, &height);
    EXPECT_EQ(width, 1280u);
    sizeOf("image", &width, &height);
    EXPECT_EQ(width, 640u) << "the tracking image";
    EXPECT_EQ(height, 360u);
    kwExtrinsicDataWrapper* slam = kwWorker_GetNodeExtrinsicDataSync(worker, "kinect", "extrinsicSlam");
    // The translation starts at ones and the quaternion at zeros, so the identity pose expected
    // below can only come from the getters writing it.
    float t[3] = {1, 1, 1}, q[4] = {};
    EXPECT_TRUE(kwExtrinsicDataWrapper_GetValid(slam));
    kwExtrinsicDataWrapper_GetT(slam, t, 3);
    kwExtrinsicDataWrapper_GetR(slam, q, 4);
    EXPECT_EQ(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);
    kwDelete_ExtrinsicDataWrapper(slam);
    kwWorker_Stop(worker);
    kwDelete_Worker(worker);
    worker = nullptr;
  }
}

TEST_F(AzureKinectPlugin, AnUnlistedDeviceIDFailsTheLoad) {
  useDevices({KQTest::writeDeviceFolder(device("000111"))});
  Json::Value data;
  data["deviceID"] = "DeviceAzureKinect999";
  // The load error is itself JSON. Had the load succeeded, the empty text would parse to nothing
  // and the code would read 0 instead of 4.
  const Json::Value error = parse(load(data).c_str());
  EXPECT_EQ(error["errorCode"].asInt(), 4);
  EXPECT_EQ(error["message"].asString(), "No AzureKinect camera attached to the system");
}

TEST_F(AzureKinectPlugin, UndistortTakesTheUndistortionSteps) {
  KQTest::FolderOptions distorted = device("000111");
  distorted.colourK1 = 0.3;
  useDevices({KQTest::writeDeviceFolder(distorted)});
  std::vector<uint8_t> images[2];
  for (int undistort = 0; undistort < 2; ++undistort) {
    Json::Value data;
    data["undistort"] = undistort == 1;
    ASSERT_EQ(load(data), "");
    ASSERT_TRUE(kwWorker_RunOnceSync(worker));
    kwImageWrapper* image = kwWorker_GetNodeImageSync(worker, "kinect", "imageDisplay");
    images[undistort].resize(1280 * 720 * 4);
    ASSERT_TRUE(kwImageWrapper_CopyToBuffer(image, images[undistort].data(), 1280 * 720 * 4));
    kwDelete_ImageWrapper(image);
    kwWorker_Stop(worker);
    kwDelete_Worker(worker);
    worker = nullptr;
  }
  // Without undistortion the display image is the frame itself.
  std::vector<unsigned char> bgr(1280 * 720 * 3);
  KQTest::expectedColour(distorted, 0, bgr.data());
  int differing = 0;
  for (size_t i = 0; i < 1280 * 720; ++i) {
    // The display image has four bytes a pixel with red first, the expected one three with blue
    // first: k = 0 compares with offset 2, k = 2 with offset 0. A difference of up to 3 levels is
    // accepted.
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(images[0][4 * i + k], bgr[3 * i + 2 - k], 3) << i;
    // Compares the first channel only, so a pixel that changed just in the others is not counted.
    // The limit below is a tenth of 921600 pixels, 92160.
    differing += images[1][4 * i] != images[0][4 * i];
  }
  EXPECT_GT(differing, 1280 * 720 / 10) << "undistortion moved the pixels";
}

struct DepthEvents {
  int calls = 0;
  float centre = 0;
  uint32_t width = 0;
};

// A call without an image returns before counting, so calls is the number of depth images
// received. The image wrapper is deleted here, after its values are copied out.
void keepDepth(kwCalibratedImageWrapper* calibrated, void* data) {
  auto* events = static_cast<DepthEvents*>(data);
  kwImageWrapper* image = kwCalibratedImageWrapper_GetImage(calibrated);
  if (!image) return;
  ++events->calls;
  events->width = kwImageWrapper_GetWidth(image);
  std::vector<float> values(static_cast<size_t>(events->width) * kwImageWrapper_GetHeight(image));
  // The size is given in bytes, four to a float. If the copy fails, centre keeps its earlier
  // value. The sample is row 288, column 320, which at a width of 640 is index 184640.
  if (!values.empty() && kwImageWrapper_CopyToBuffer(image, values.data(), static_cast<uint32_t>(values.size() * 4)))
    events->centre = values[288 * events->width + 320];
  kwDelete_ImageWrapper(image);
}

TEST_F(AzureKinectPlugin, ModelTrackerRunsOnTheDepthFrames) {
  const char* demo = std::getenv("KW_DEMO_DIR") ? std::getenv("KW_DEMO_DIR") : KW_DEMO_DATA_DIR;
  if (!std::ifstream(std::string(demo) + "/box.obj")) GTEST_SKIP() << "the box demo is not there";
  // The final 0 keeps a value already set in the environment.
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  useDevices({"synthetic:000333"});
  Json::Value tracker;
  tracker["type"] = "modelTracker";
  tracker["version"] = 1;
  tracker["parameters"]["modelURI"] = std::string("file:") + demo + "/box.obj";
  tracker["parameters"]["metric"] = "mm";
  tracker["parameters"]["synchronous"] = true;
  tracker["parameters"]["useDepthTracking"] = true;
  // Created before the load, so the error count at the end covers loading as well as tracking.
  LogRecorder log;
  ASSERT_EQ(load(Json::Value(Json::objectValue), tracker), "");
  DepthEvents depth;
  ASSERT_TRUE(kwWorker_AddCalibratedImageListener(worker, keepDepth, &depth, KW_IMAGE_FORMAT_DEPTH));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(kwWorker_RunOnceSync(worker));
    kwWorker_PollEvents(worker);
  }
  // Four runs must deliver at least three depth images, which leaves room for one run without.
  EXPECT_GE(depth.calls, 3);
  EXPECT_EQ(depth.width, 640u);
  // Depth arrives in metres: column 320 of the plane is 1000 + 320 = 1320 mm, or 1.320.
  EXPECT_FLOAT_EQ(depth.centre, 1.320f);  // the synthetic plane: 1000 mm + 1 mm a column
  char* state = kwWorker_GetNodeTrackingStateJsonSync(worker, "");
  ASSERT_TRUE(state);
  kwReleaseBinaryBuffer(state);
  EXPECT_EQ(log.errors(), 0);
#if defined(KW_TEST_ASAN)
  // The leak check runs now: the software rasteriser leaks a few blocks when
  // the worker's rendering context is torn down and unloads it.
  __lsan_do_leak_check();
#endif
}

}  // namespace

namespace {

TEST_F(AzureKinectPlugin, BadInputsGiveTheirErrors) {
  worker = kwNew_SyncWorker();
  struct Case {
    const char* name;
    // A null message means that only the refusal is checked, not what is logged.
    const char* message;
  } names[] = {{"../VideoAzureKinect", nullptr}, {"plugins/VideoAzureKinect", nullptr}, {"NoSuchPlugin", "Cannot open"}};
  for (const Case& c : names) {
    LogRecorder log;
    EXPECT_FALSE(kwWorker_LoadPlugin(worker, c.name)) << c.name;
    if (c.message) EXPECT_EQ(log.count(c.message), 1) << c.name;
  }
  // load() below creates its own worker, so this one has to go first.
  kwDelete_Worker(worker);
  worker = nullptr;
  // No device at all: the action's message, then the node's load fails.
  useDevices({});
  LogRecorder log;
  const Json::Value error = parse(load(Json::Value(Json::objectValue)).c_str());
  EXPECT_EQ(log.count("VideoSourceAzureKinectAction::init: No K4A devices found"), 1);
  EXPECT_EQ(error["message"].asString(), "couldn't init the actionscope.");
}

}  // namespace
