#include "ApplicationFramework/KRVCaptureFormatChoice.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "Base/KRVLog.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/System/ApplicationFramework/KRVCaptureFormatChoice";

std::mutex overrideMutex;
std::optional<double> scoreOverride;

// The wanted size of a keyword at a machine score.
const char* wantedSize(const std::string& mode, double score) {
  const int column = score < 6.0 ? 0 : (score < 12.0 ? 1 : 2);
  if (mode == "auto" || mode == "medium") return column == 0 ? "640x480" : "1024x768";
  if (mode == "high") return column == 0 ? "640x480" : (column == 1 ? "1024x768" : "1920x1440");
  return "640x480";  // "low" and "default"
}

std::string fourccText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xff);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

}  // namespace

double machineScore() {
  {
    std::lock_guard<std::mutex> lock(overrideMutex);
    if (scoreOverride) return *scoreOverride;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  const double memory = pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize) : 0.0;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  return memory / 1073741824.0 * processors;
}

void setMachineScoreOverride(std::optional<double> score) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  scoreOverride = score;
}

bool isCameraModeKeyword(const std::string& mode) {
  return mode == "auto" || mode == "low" || mode == "default" || mode == "medium" || mode == "high";
}

CaptureSize chooseCaptureSize(const std::string& mode, const std::vector<CaptureFormatDescription>& formats,
                              double score) {
  CaptureSize fallback = mode == "high" ? CaptureSize{1280, 720} : CaptureSize{640, 480};
  const bool keyword = isCameraModeKeyword(mode);
  for (const CaptureFormatDescription& format : formats) {
    if (format.fourcc != kCaptureFourccYUYV) {
      // Four characters most significant byte first, as the capture action's
      // platform names its subtypes.
      KRV_LOG(LOG_DEBUG, kLogSource, "VideoSourceAppleAction: Unsupported video format %s (%ud): %dx%d\n",
              fourccText(format.fourcc).c_str(), format.fourcc, static_cast<int>(format.width),
              static_cast<int>(format.height));
      continue;
    }
    const std::string text = std::to_string(format.width) + "x" + std::to_string(format.height);
    if (text == "640x480") fallback = {format.width, format.height};
    if (mode == text || (keyword && text == wantedSize(mode, score))) return {format.width, format.height};
  }
  KRV_LOG(LOG_DEBUG, kLogSource,
          "getBestFormatForDevice: Could not determine best format for device, falling back to %ix%i\n",
          static_cast<int>(fallback.width), static_cast<int>(fallback.height));
  return fallback;
}

}  // namespace KRV
