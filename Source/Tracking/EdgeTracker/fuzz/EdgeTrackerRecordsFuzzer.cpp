// Reads arbitrary bytes as one of the outside inputs of the edge-tracking
// core (the first byte chooses): a pixel line window's binary record or XML,
// a validation result's XML, a depth image (with or without a model-id
// image) traced into a line model, or a texture-mapping configuration.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>

#include "EdgeTracker/KRVDepthContourLineModel.h"
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"
#include "EdgeTracker/KRVPixelLineWindow.h"
#include "EdgeTracker/KRVTextureMapping.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace {

void readXml(const uint8_t* data, size_t size, bool window) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  KRV::XMLSupport xml;
  xml.parse(in);
  if (window) {
    KRV::PixelLineWindow w;
    w.read(xml);
  } else {
    KRV::EdgeTrackingValidationResult r;
    r.read(xml);
    (void)r.toJson();
  }
}

// 32 ... 256 pixels a side; the pixel floats repeat the remaining bytes.
void traceDepth(const uint8_t* data, size_t size, bool withIds) {
  if (size < 3) return;
  const unsigned width = 32 + data[0] % 225, height = 32 + data[1] % 225;
  const uint8_t* bytes = data + 2;
  const size_t count = size - 2;
  KRV::ImageZBuffer depth;
  depth.allocate(width, height);
  depth.setCamera(KRV::Camera(KRV::IntrinsicData(KRV::Resolution(width, height), 1.0, 1.0, 0.5, 0.5, 0.0),
                              KRV::EuclideanTransform::identity()),
                  0.1f, 100.0f);
  KRV::ImageGREY32 ids;
  ids.allocate(width, height);
  for (size_t i = 0; i < depth.getPixelCount(); ++i) {
    uint8_t raw[4];
    for (size_t k = 0; k < 4; ++k) raw[k] = bytes[(4 * i + k) % count];
    std::memcpy(&depth.getPixels()[i].value, raw, 4);
    ids.getPixels()[i].value = raw[0] % 3;
  }
  KRV::DepthContourParameters parameters;
  parameters.sampleSpacing = 1 + bytes[0] % 10;
  parameters.sampleWithoutLineFit = (bytes[0] & 0x80) != 0;
  (void)KRV::extractDepthContourLineModel(depth, withIds ? &ids : nullptr, parameters);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t selector = data[0];
  try {
    switch (selector % 6) {
      case 0: {
        KRV::BinarySerializerInputStream in(data + 1, static_cast<int32_t>(size - 1), false);
        KRV::PixelLineWindow w;
        w.readBinary(in);
        break;
      }
      case 1: readXml(data + 1, size - 1, true); break;
      case 2: readXml(data + 1, size - 1, false); break;
      case 3: traceDepth(data + 1, size - 1, false); break;
      case 4: traceDepth(data + 1, size - 1, true); break;
      default: {
        const Json::Value json =
            JsonUtils::parse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        (void)KRV::TextureMapping::Config::fromJson(json).toJson();
        break;
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
