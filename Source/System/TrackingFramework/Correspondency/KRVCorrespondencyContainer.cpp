/*
 * Holds the parts of the container template that do not depend on the element type: the warning
 * for an XML child that is skipped, and the size check that stops a binary read before memory is
 * reserved.
 */
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"

namespace KRV::CorrespondencyContainerDetail {

void logWrongType(const std::string& elementName, const std::string& childName) {
  // The finished text goes through "%s", so a percent sign in a child name is not taken as a
  // format.
  const std::string format = "CorrespondencyContainer<" + elementName + ">::read: Element has the wrong type \"%s\"\n";
  KRV_LOG(LOG_WARNING, "Source/System/TrackingFramework/Correspondency/KRVCorrespondencyContainer", "%s",
          string_format(format, childName.c_str()).c_str());
}

void checkCount(const BinarySerializerInputStream& in, uint32_t count, uint32_t minBytes,
                const std::string& elementName) {
  const int64_t remaining = static_cast<int64_t>(in.getSize()) - static_cast<int64_t>(in.getPosition());
  // In 32 bits, 715827883 * 6 would wrap to 2 and pass.
  if (static_cast<int64_t>(count) * static_cast<int64_t>(minBytes) > remaining)
    throw BinarySerializerError(elementName + "Container::readBinary: the record announces " + std::to_string(count) +
                                " elements but only " + std::to_string(remaining < 0 ? 0 : remaining) +
                                " bytes follow");
}

}  // namespace KRV::CorrespondencyContainerDetail
