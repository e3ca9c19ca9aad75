#pragma once

// Simulated depth-camera folders for the tests: "device.json" and frames
// written with OpenCV into a fresh temporary folder.

#include <string>

#include <json/value.h>

namespace KQTest {

struct FolderOptions {
  std::string serial = "000111";
  int frames = 3;
  int colourWidth = 1280, colourHeight = 720;
  int depthWidth = 640, depthHeight = 576;
  bool infrared = true;
  bool loop = true;
  double colourK1 = 0.0;  // radial distortion of the colour camera
  Json::Value extra;  // members merged into device.json ("fail", "defects", ...)
};

/// A new folder under the system's temporary folder, holding one device;
/// it is removed when the program ends.
std::string writeDeviceFolder(const FolderOptions& options);
/// The colour frame i of a folder written with these options (BGR).
void expectedColour(const FolderOptions& options, int frame, unsigned char* bgr);
/// The depth value (mm) of pixel (x, y) in frame i.
unsigned short depthValue(int frame, int x, int y);

}  // namespace KQTest
