/*
 * Builds throwaway recordings of a depth camera, whose pixels follow simple formulas so that a
 * test can compute what it should read back. writeDeviceFolder makes a temporary folder, registers
 * it for removal at exit, writes device.json and then the numbered frames. Colour and depth pixels
 * come from expectedColour and depthValue, which tests can call too, and PNG is lossless, so the
 * values survive the round trip exactly.
 */
#include "SimulatedFolders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

#include <json/writer.h>
#include <opencv2/imgcodecs.hpp>

namespace KQTest {

namespace {

// The folders this program wrote, removed when it ends, so that test runs
// leave no frames behind in the temporary folder.
class WrittenFolders {
 public:
  // Uses the error_code overload because an exception leaving a destructor would end the program.
  ~WrittenFolders() {
    for (const std::string& folder : folders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  void add(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.push_back(folder);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> folders_;
};

WrittenFolders& writtenFolders() {
  static WrittenFolders folders;
  return folders;
}

// Both focal lengths scale with the width, which keeps pixels square: 0.47 at width 1280 gives
// 601.6 for fx and fy.
Json::Value camera(int width, int height, double f) {
  Json::Value c;
  c["width"] = width;
  c["height"] = height;
  c["fx"] = f * width;
  c["fy"] = f * width;
  c["cx"] = 0.5 * width;
  c["cy"] = 0.5 * height;
  c["k1"] = 0.0;
  return c;
}

std::string frameName(const std::string& folder, const char* kind, int i) {
  char name[64];
  std::snprintf(name, sizeof name, "/%s/frame%05d.png", kind, i);
  return folder + name;
}

}  // namespace

unsigned short depthValue(int frame, int x, int y) { return static_cast<unsigned short>(1000 + 10 * frame + x + y); }

std::string writeDeviceFolder(const FolderOptions& o) {
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char pattern[] = "/tmp/kwDepthCameraXXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  const std::string folder = made;
  writtenFolders().add(folder);
  for (const char* kind : {"colour", "depth", "ir"}) mkdir((folder + "/" + kind).c_str(), 0755);
  // Starts from the extra members, so the keys assigned below win over duplicates, while
  // "calibrations" is appended to.
  Json::Value root = o.extra.isObject() ? o.extra : Json::Value(Json::objectValue);
  root["serialNumber"] = o.serial;
  root["loop"] = o.loop;
  Json::Value mode;
  mode["depthMode"] = 2;
  mode["colourResolution"] = 1;
  mode["colour"] = camera(o.colourWidth, o.colourHeight, 0.47);
  mode["colour"]["k1"] = o.colourK1;
  mode["depth"] = camera(o.depthWidth, o.depthHeight, 0.79);
  root["calibrations"].append(mode);
  Json::Value extrinsic;
  // Indices 0, 4 and 8 are the diagonal of a 3x3 matrix, giving the identity rotation.
  for (int i = 0; i < 9; ++i) extrinsic["rotation"].append(i % 4 == 0 ? 1.0 : 0.0);
  extrinsic["translation"].append(-32.0);
  extrinsic["translation"].append(-2.0);
  extrinsic["translation"].append(4.0);
  root["depthFromColour"] = extrinsic;
  std::ofstream(folder + "/device.json") << Json::writeString(Json::StreamWriterBuilder(), root);
  for (int i = 0; i < o.frames; ++i) {
    cv::Mat colour(o.colourHeight, o.colourWidth, CV_8UC3);
    expectedColour(o, i, colour.data);
    cv::imwrite(frameName(folder, "colour", i), colour);
    cv::Mat depth(o.depthHeight, o.depthWidth, CV_16UC1);
    for (int y = 0; y < o.depthHeight; ++y)
      for (int x = 0; x < o.depthWidth; ++x) depth.at<uint16_t>(y, x) = depthValue(i, x, y);
    cv::imwrite(frameName(folder, "depth", i), depth);
    if (o.infrared) {
      cv::Mat ir(o.depthHeight, o.depthWidth, CV_16UC1);
      // With the default size the largest value in frame 2 is 57500 + 639 + 2 = 58141, which still
      // fits 16 bits.
      for (int y = 0; y < o.depthHeight; ++y)
        for (int x = 0; x < o.depthWidth; ++x) ir.at<uint16_t>(y, x) = static_cast<uint16_t>(y * 100 + x + i);
      cv::imwrite(frameName(folder, "ir", i), ir);
    }
  }
  return folder;
}

void expectedColour(const FolderOptions& o, int frame, unsigned char* bgr) {
  for (int y = 0; y < o.colourHeight; ++y)
    for (int x = 0; x < o.colourWidth; ++x) {
      unsigned char* p = bgr + 3 * (static_cast<size_t>(y) * o.colourWidth + x);
      // Blue repeats every 16 frames, since 16 * 16 = 256 wraps to 0.
      p[0] = static_cast<unsigned char>((x / 8 + frame * 16) & 255);
      p[1] = static_cast<unsigned char>((y / 4) & 255);
      p[2] = static_cast<unsigned char>(((x + y) / 16) & 255);
    }
}

}  // namespace KQTest
