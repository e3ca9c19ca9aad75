// The marker detection action on a world and an image made from the input:
// the first bytes choose the methods and parameters, then come the markers
// (code side and cells) and a grey image of up to 128 x 128 pixels. The
// detector's own cv::Exception for refused parameters is an answer; anything
// else must run without crashing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Marker/KRVMarker.h"
#include "OpenCV/KRVOCVMarkerDetectAction.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    cv::setNumThreads(1);
    return true;
  }();
  (void)quiet;
  Input in{data, size};
  const uint8_t flags = in.next();
  const int markerCount = 1 + in.next() % 6;
  const uint8_t parameter1 = in.next();
  const uint8_t window = in.next();

  KRV::OCVMarkerDetectAction action;
  KRV::AttributeManager& a = action.getAttributes();
  static const char* const kThresholds[] = {"FIXED_THRES", "ADPT_THRES", "CANNY"};
  static const char* const kCorners[] = {"LINES", "SUBPIX", "HARRIS"};
  a.setAttributeS("ThresholdMethod", kThresholds[(flags & 3) % 3]);
  a.setAttributeS("CornerRefinementMethod", kCorners[((flags >> 2) & 3) % 3]);
  a.setAttributeS("UseKrvCornerRefinement", (flags & 16) ? "1" : "0");
  a.setAttributeS("UseAdaptiveRefinementSize", (flags & 32) ? "1" : "0");
  a.setAttributeS("ComputeDebugImg", (flags & 64) ? "1" : "0");
  a.setAttributeS("ArucoParameter_1", std::to_string(parameter1));
  a.setAttributeS("KrvRefinementWindow", std::to_string(window % 32));
  a.setAttributeS("MinSize", "0.01");
  if (flags & 128) action.setKey(4, "Rejected");

  auto world = std::make_shared<KRV::World>();
  for (int m = 0; m < markerCount; ++m) {
    auto marker = std::make_shared<KRV::Marker>();
    const int samples = in.next() % 12;
    marker->setMarkerSamples(samples);
    uint8_t bits = 0;
    for (int i = 0; i < samples * samples; ++i) {
      if (i % 8 == 0) bits = in.next();
      marker->setCell(i / samples, i % samples, (bits >> (i % 8)) & 1);
    }
    auto object = std::make_shared<KRV::TrackedObject>();
    object->set("Marker", marker);
    world->set("Object" + std::to_string(m), object);
  }

  const unsigned width = in.next() % 129, height = in.next() % 129;
  auto image = std::make_shared<KRV::ImageGREY>();
  image->allocate(width, height);
  if (auto* pixels = static_cast<uint8_t*>(image->getData())) {
    const size_t count = static_cast<size_t>(width) * height;
    const size_t available = in.size - in.at;
    // The rest of the input, repeated, fills the image.
    for (size_t i = 0; i < count; ++i) pixels[i] = available ? in.data[in.at + i % available] : 0;
  }

  KRV::ActionScope scope{std::make_shared<KRV::DataSet>(), std::make_shared<KRV::ActionPipe>()};
  scope.dataSet->set("World", world);
  scope.dataSet->set("ImageRGB", image);
  try {
    action.apply(scope);
  } catch (const cv::Exception&) {
  }
  return 0;
}
