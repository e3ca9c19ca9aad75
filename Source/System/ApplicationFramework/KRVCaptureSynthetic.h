#pragma once

// The synthetic camera of the capture layer: frames of a deterministic,
// moving test pattern in YUYV or NV12, generated at the requested size and
// frame rate. Tests and machines without a camera use it; listing
// syntheticCaptureDevices() through setCaptureDeviceQuery makes it one of the
// platform's cameras.

#include <cstdint>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureSession.h"
#include "Base/KRVExport.h"

namespace KRV {

/// Device IDs of the synthetic camera, one per pixel format it streams.
inline constexpr const char* kSyntheticCameraYUYV = "synthetic:YUYV";
inline constexpr const char* kSyntheticCameraNV12 = "synthetic:NV12";

/// Frame rate of the synthetic camera when the request names none.
constexpr uint32_t kSyntheticDefaultFrameRate = 30;

KW_EXPORT bool isSyntheticCaptureDevice(const std::string& device);

/// The two synthetic cameras as platform capture devices (YUYV first).
KW_EXPORT std::vector<CaptureDeviceDescription> syntheticCaptureDevices();

/// Writes frame `sequence` of the pattern in `format` into `bytes` (resized to
/// format.frameBytes()). Luma runs diagonally and moves one step per frame;
/// chroma is constant over each 2x2 block, so the YUYV and NV12 forms of a
/// frame decode to the same pixels.
KW_EXPORT void fillSyntheticFrame(const CaptureFormat& format, uint64_t sequence, std::vector<uint8_t>& bytes);

}  // namespace KRV
