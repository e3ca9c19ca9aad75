// Reads arbitrary bytes as a KLT patch pyramid record: XML when the first
// byte has bit 0 set, the binary record otherwise.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "KLTTracker/KRVKLTPatchPyramid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  KRV::KLTPatchPyramid pyramid;
  try {
    if (data[0] & 1) {
      std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      KRV::XMLSupport xml;
      xml.parse(in);
      pyramid.read(xml);
    } else {
      KRV::BinarySerializerInputStream in(data + 1, static_cast<int32_t>(size - 1), false);
      pyramid.readBinary(in);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
