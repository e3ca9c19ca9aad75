#pragma once

// Turns captured YUYV and NV12 frames into SDK images (RGB, RGBA, GREY)
// through VideoBase's YUV kernels, row by row so that padded rows
// (bytesPerLine larger than the pixels need) convert correctly.

#include <cstdint>
#include <vector>

#include "ApplicationFramework/KRVCaptureSession.h"
#include "Base/KRVExport.h"

namespace KRV {

class Image;

/// Fills `image` (an ImageRGB, ImageRGBA or ImageGREY) from `frame`, resizing
/// it to the frame's size when needed. False (logged) for another image type
/// or a frame whose bytes do not fit its format. `scratch` is reused between
/// calls.
KW_EXPORT bool convertCaptureFrame(const CaptureFrame& frame, Image& image, std::vector<uint8_t>& scratch);

/// NV12 (interleaved U,V pairs) to `channels` (3: R G B, 4: R G B A with alpha
/// 255) bytes per pixel. The chroma pairs are split into planes and handed to
/// the planar 4:2:0 kernel, so the result equals that kernel's on the same
/// samples. Width and height even; `out` rows are back to back.
KW_EXPORT void convertNV12ToRGB(int width, int height, int bytesPerLine, const uint8_t* y, const uint8_t* uv,
                                uint8_t* out, int channels, std::vector<uint8_t>& scratch);

}  // namespace KRV
