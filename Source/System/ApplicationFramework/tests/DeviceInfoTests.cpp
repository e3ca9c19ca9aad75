/*
 * Checks camera lookup and JSON output of DeviceInfo, the building of device IDs from camera
 * names, and the shared provider list behind CameraInfoProvider::gatherAll. The list tests define
 * small providers that join the list while being constructed and leave it on destruction, so the
 * scope of a provider object decides whether its cameras are gathered. Because other providers may
 * be in the same list, results are narrowed by ID prefix before they are compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ApplicationFramework/KRVCameraInfoProvider.h"
#include "ApplicationFramework/KRVDeviceInfo.h"

using namespace KRV;

namespace {

DeviceInfoAvailableCamera camera(const std::string& id, const std::string& position) {
  DeviceInfoAvailableCamera c;
  c.deviceID = id;
  c.internalID = "/dev/video0";
  c.cameraName = "Cam " + id;
  c.position = position;
  return c;
}

TEST(DeviceInfo, Lookups) {
  DeviceInfo info({camera("a", "back"), camera("b", "front"), camera("c", "back")});
  EXPECT_EQ(info.getCameraInfo(-1), nullptr);
  EXPECT_EQ(info.getCameraInfo(3), nullptr);
  EXPECT_EQ(info.getCameraInfo(1)->deviceID, "b");
  // Compares addresses, not contents: the result points into availableCameras itself, so it goes
  // stale once that vector reallocates or the DeviceInfo is destroyed.
  EXPECT_EQ(info.getCameraInfoByDeviceID("c"), &info.availableCameras[2]);
  EXPECT_EQ(info.getCameraInfoByDeviceID("x"), nullptr);
  // Both "a" and "c" are at the back; the first in list order wins.
  EXPECT_EQ(info.getCameraInfoByPosition("back")->deviceID, "a");
  EXPECT_EQ(info.getCameraInfoByPosition("side"), nullptr);
}

TEST(DeviceInfo, JsonForms) {
  EXPECT_EQ(DeviceInfo().toString(), "{\"availableCameras\":[]}\n");
  DeviceInfoAvailableCamera c = camera("Linux_Cam", "");
  c.deviceType = "usb";
  c.availableFormats.push_back({480, 640, "YUYV"});
  c.supportsDepthData = true;
  EXPECT_EQ(DeviceInfo({c}).toString(),
            "{\"availableCameras\":[{\"availableFormats\":[{\"compression\":\"YUYV\",\"height\":480,\"width\":640}],"
            "\"cameraName\":\"Cam Linux_Cam\",\"deviceID\":\"Linux_Cam\",\"deviceType\":\"usb\",\"internalID\":"
            "\"/dev/video0\",\"position\":\"\",\"supportsDepthData\":true,\"supportsSmoothedDepthData\":false}]}\n");
  EXPECT_TRUE(DeviceInfo({c}).toJson()["availableCameras"][0]["availableFormats"][0]["height"].isInt());
}

TEST(DeviceInfo, DeviceIdsFromCameraNames) {
  struct Case {
    std::string name, id;
  };
  // A trailing '#' with its number is cut, then everything but ASCII letters and digits is
  // dropped. "Cam#1#2" loses just the last "#2", and the '#' left in "Cam#1" is then dropped,
  // giving "Cam1". Both UTF-8 bytes of the umlaut vanish too.
  const Case cases[] = {{"HD Camera 2", "Linux_HDCamera2"}, {"Cam #2", "Linux_Cam"}, {"Cam#1#2", "Linux_Cam1"},
                        {"", "Linux_"},                      {"#", "Linux_"},       {"ÄB-c_1", "Linux_Bc1"}};
  for (const auto& c : cases) EXPECT_EQ(makeCameraDeviceID("Linux", c.name), c.id) << c.name;
}

// The default base constructor does the registering, before id_ exists, so this class suits tests
// that gather on the thread creating it.
class TestProvider : public CameraInfoProvider {
 public:
  explicit TestProvider(std::string id) : id_(std::move(id)) {}
  std::vector<DeviceInfoAvailableCamera> gatherAvailableCameras(const std::string& text) const override {
    return {camera(id_ + text, "")};
  }

 private:
  std::string id_;
};

// A provider that may be made and destroyed while other threads gather.
class SafeProvider : public CameraInfoProvider {
 public:
  // Registration comes last, when id_ is set and the override is in place; a gathering thread
  // could otherwise call into a half-built object.
  explicit SafeProvider(std::string id) : CameraInfoProvider(DeferRegistration{}), id_(std::move(id)) {
    registerProvider();
  }
  // Must happen in this destructor, not the base one, because id_ is already gone by the time the
  // base destructor runs.
  ~SafeProvider() override { unregisterProvider(); }
  std::vector<DeviceInfoAvailableCamera> gatherAvailableCameras(const std::string& text) const override {
    return {camera(id_ + text, "")};
  }

 private:
  std::string id_;
};

class ThrowingProvider : public CameraInfoProvider {
 public:
  std::vector<DeviceInfoAvailableCamera> gatherAvailableCameras(const std::string&) const override {
    throw std::runtime_error("provider failed");
  }
};

std::vector<std::string> ids(const std::vector<DeviceInfoAvailableCamera>& cameras, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : cameras)
    if (c.deviceID.rfind(prefix, 0) == 0) out.push_back(c.deviceID);
  return out;
}

TEST(CameraInfoProvider, RegistrationOrderAndRemoval) {
  EXPECT_TRUE(ids(CameraInfoProvider::gatherAll(""), "p").empty());
  auto first = std::make_unique<TestProvider>("p1");
  {
    TestProvider second("p2");
    // The order is that of registration, and the argument reaches each provider unchanged, hence
    // the "x" at the end of both IDs.
    EXPECT_EQ(ids(CameraInfoProvider::gatherAll("x"), "p"), (std::vector<std::string>{"p1x", "p2x"}));
  }
  EXPECT_EQ(ids(CameraInfoProvider::gatherAll("y"), "p"), (std::vector<std::string>{"p1y"}));
  {
    ThrowingProvider bad;
    EXPECT_THROW(CameraInfoProvider::gatherAll(""), std::runtime_error);
  }
  // The lock was released by the exception: the list still works.
  first.reset();
  EXPECT_TRUE(ids(CameraInfoProvider::gatherAll(""), "p").empty());
}

TEST(CameraInfoProvider, ConcurrentRegistrationAndGathering) {
  std::atomic<bool> stop{false};
  std::thread gatherer([&] {
    while (!stop.load()) {
      // A failed ASSERT returns from the lambda alone; the thread ends and can still be joined.
      for (const auto& c : CameraInfoProvider::gatherAll("")) ASSERT_FALSE(c.deviceID.empty());
    }
  });
  std::vector<std::thread> registrars;
  for (int t = 0; t < 4; ++t)
    registrars.emplace_back([t] {
      // Each pass registers and at once unregisters a provider, 800 times over the four threads.
      for (int i = 0; i < 200; ++i) SafeProvider provider("t" + std::to_string(t));
    });
  for (auto& r : registrars) r.join();
  stop = true;
  gatherer.join();
  EXPECT_TRUE(ids(CameraInfoProvider::gatherAll(""), "t").empty());
}

}  // namespace
