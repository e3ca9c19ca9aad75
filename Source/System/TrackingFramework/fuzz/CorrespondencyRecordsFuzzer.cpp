// Reads arbitrary bytes as the binary record of a container of one of the
// correspondence classes (the first byte chooses the class), and the rest as
// the XML of that container.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace {

template <typename T>
void readRecords(const uint8_t* data, size_t size, bool asXml) {
  KRV::CorrespondencyContainerT<T> container;
  try {
    if (asXml) {
      std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
      KRV::XMLSupport xml;
      xml.parse(in);
      container.read(xml);
    } else {
      KRV::BinarySerializerInputStream in(data, static_cast<int32_t>(size), false);
      container.readBinary(in);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t selector = data[0];
  const bool asXml = (selector & 0x10) != 0;
  switch (selector & 0x3) {
    case 0: readRecords<KRV::Correspondency>(data + 1, size - 1, asXml); break;
    case 1: readRecords<KRV::HomgPointsCorrespondency>(data + 1, size - 1, asXml); break;
    case 2: readRecords<KRV::HomgPointsCovCorrespondency>(data + 1, size - 1, asXml); break;
    default: readRecords<KRV::LineControlPointCorrespondency>(data + 1, size - 1, asXml); break;
  }
  return 0;
}
