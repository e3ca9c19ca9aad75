// Reads arbitrary bytes as one of the KLT records: the first byte's bit 0
// chooses XML or binary, bits 1 and 2 the reader (patch pyramid, KLT model,
// correspondence container, tracking success model).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "KLTTracker/KRVKLTModel.h"
#include "KLTTracker/KRVKLTPatchPyramid.h"
#include "KLTTracker/KRVKLTSuccessfulTrackingProbability.h"
#include "TestSupport/KRVFuzzQuiet.h"

namespace {

template <typename T>
void readRecord(T& object, const uint8_t* data, size_t size, bool asXml) {
  try {
    if (asXml) {
      std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
      KRV::XMLSupport xml;
      xml.parse(in);
      object.read(xml);
    } else {
      KRV::BinarySerializerInputStream in(data, static_cast<int32_t>(size), false);
      object.readBinary(in);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  if (size < 1 || size > (1u << 20)) return 0;
  const bool asXml = (data[0] & 1) != 0;
  switch ((data[0] >> 1) & 3) {
    case 0: {
      KRV::KLTPatchPyramid pyramid;
      readRecord(pyramid, data + 1, size - 1, asXml);
      break;
    }
    case 1: {
      KRV::KLTModel model;
      readRecord(model, data + 1, size - 1, asXml);
      // The free list and the lists must stay usable after any read.
      model.newCorrespondency();
      model.removeNonPersistent();
      break;
    }
    case 2: {
      KRV::KLTCorrespondencyContainer container;
      readRecord(container, data + 1, size - 1, asXml);
      break;
    }
    default: {
      KRV::KLTSuccessfulTrackingProbability model;
      readRecord(model, data + 1, size - 1, asXml);
      model.addSample({1.0, 2.0, 3.0}, true, 1.0);
      model.getProbability({1.0, 2.0, 3.0});
      break;
    }
  }
  return 0;
}
