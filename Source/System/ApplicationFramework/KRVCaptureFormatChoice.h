#pragma once

// The capture size for a camera mode: a size "WxH" the device offers, or a
// keyword ("auto", "low", "default", "medium", "high") whose wanted size
// follows from how strong the machine is. Shared by the Linux video source
// and the camera capture action.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVCaptureSession.h"
#include "Base/KRVExport.h"

namespace KRV {

struct CaptureSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

/// Physical memory in GiB times the processor count (at least 1).
KW_EXPORT double machineScore();
/// Replaces machineScore (tests); an empty value restores the machine's.
KW_EXPORT void setMachineScoreOverride(std::optional<double> score);

/// True for the five mode keywords (compared exactly).
KW_EXPORT bool isCameraModeKeyword(const std::string& mode);

/// The first YUYV format whose "WxH" equals `mode`, or equals the wanted size
/// of the keyword `mode` at `score`; without one, 640×480 (1280×720 for
/// exactly "high"), replaced by the size of a YUYV 640×480 format when the
/// device offers one. Other pixel formats are logged at DEBUG and skipped.
KW_EXPORT CaptureSize chooseCaptureSize(const std::string& mode, const std::vector<CaptureFormatDescription>& formats,
                                        double score);

}  // namespace KRV
