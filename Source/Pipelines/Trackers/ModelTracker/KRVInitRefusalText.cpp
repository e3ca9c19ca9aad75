/*
 * Formats the figures of a refused initial pose for the log, choosing each verb by comparing the
 * figure with its bar.
 */
#include "ModelTracker/KRVInitRefusalText.h"

#include <algorithm>
#include <cstdio>

namespace KRV {

namespace {

// A figure passes its bar when it reaches it: the tracker refuses below.
const char* side(double value, double bar, bool plural) {
  if (value >= bar) return plural ? "meet" : "meets";
  return plural ? "are below" : "is below";
}

}  // namespace

std::string describeInitRefusal(const InitRefusal& refusal) {
  char text[512];
  int length =
      std::snprintf(text, sizeof text,
                    "(%s): quality %.3f %s minInitQuality %.3f, %d correspondences %s "
                    "minNumOfCorrespondences %d",
                    refusal.reason.c_str(), refusal.quality, side(refusal.quality, refusal.minInitQuality, false),
                    refusal.minInitQuality, int(refusal.correspondences),
                    side(refusal.correspondences, refusal.minCorrespondences, true), int(refusal.minCorrespondences));
  // snprintf returns the length the full text would need, or a negative number on failure; the
  // clamp keeps the copy within the 511 characters that fit, and a failure gives an empty start.
  std::string result(text, length > 0 ? std::min<std::size_t>(std::size_t(length), sizeof text - 1) : 0);
  if (refusal.reason == "appearance") {
    // The buffer can be reused because result already holds its own copy of the first part.
    std::snprintf(text, sizeof text, ", appearance %.3f %s %.3f", refusal.appearance,
                  side(refusal.appearance, refusal.minAppearance, false), refusal.minAppearance);
    result += text;
  }
  return result;
}

}  // namespace KRV
