#pragma once

// The simulated depth cameras of the device layer, for tests and CI. The
// devices come from a list of entries separated by ':', one device each, in
// order: a folder with "device.json" and the frames "colour/frame00000.png"
// (8-bit colour), "depth/frame00000.png" (16-bit, millimetres) and,
// optionally, "ir/frame00000.png" (16-bit), or "synthetic:<serial>" for a
// moving gradient over a tilted depth plane.
//
// "device.json":
//   {"serialNumber": "000123",
//    "calibrations": [{"depthMode": 2, "colourResolution": 1,
//                      "colour": {"width": 1280, "height": 720, "cx": ..., "cy": ..., "fx": ..., "fy": ...,
//                                 "k1": ..., ... "k6": ..., "p1": ..., "p2": ...},
//                      "depth": {...}}, ...],
//    "depthFromColour": {"rotation": [9 numbers, row-major], "translation": [3 numbers, mm]},
//    "loop": true, "frameIntervalMs": 0,
//    "fail": {"open": false, "serialNumber": false, "start": false, "calibration": false, "capture": false},
//    "defects": {"colourStride": false, "depthSize": false, "infraredSize": false}}
// "fail": {"start"} may also be a count from 0 to 1000: the first starts of
// each opened device fail, later ones succeed (a retried start).
// Only "calibrations" is required. "defects" hand out buffers that fail the
// consumer's checks: a colour stride below the row's bytes, depth and
// infrared buffers shorter than stride x rows.
//
// Each frame's PNG header is checked before the frame is decoded (sides of
// 1 to kMaxImageSide, depth and infrared 16-bit grey); a frame that fails
// fails its capture.
//
// Colour frames are given as NV12 or BGRA, as the started configuration
// asks, with rows wider than the pixels (the stride is exercised); depth
// and infrared as 16-bit buffers with their strides.

#include <memory>
#include <string>
#include <vector>

#include "KQDepthCameraDevice.h"

namespace KQ::DepthCamera {

struct SimulatedDescription {
  struct Mode {
    int depthMode = 0;
    int colourResolution = 0;
    Calibration calibration;
  };
  std::string serialNumber;
  std::vector<Mode> modes;
  Extrinsics depthFromColour;
  bool loop = true;
  int frameIntervalMs = 0;
  bool failOpen = false, failSerialNumber = false, failStart = false, failCalibration = false, failCapture = false;
  int failedStarts = 0;  // with failStart false: this many first starts of an opened device fail
  bool defectColourStride = false, defectDepthSize = false, defectInfraredSize = false;
};

/// Reads a "device.json" text; false with a message for a text that is no
/// such description (sizes and counts are checked before anything is kept).
bool parseSimulatedDescription(const std::string& text, SimulatedDescription* out, std::string* error);

/// The largest "device.json" read, the most calibration entries and frames.
constexpr size_t kMaxDescriptionBytes = 1 << 20;
constexpr size_t kMaxModes = 64;
constexpr int kMaxFrames = 100000;
constexpr int kMaxImageSide = 16384;

/// The image size of a colour resolution or depth mode id (0 x 0 for off or unknown).
void colourResolutionSize(int colourResolution, int* width, int* height);
void depthModeSize(int depthMode, int* width, int* height);

std::unique_ptr<Backend> makeSimulatedBackend(const std::string& list);

}  // namespace KQ::DepthCamera
