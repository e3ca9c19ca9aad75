// XML and binary records of a DOTTemplateContainer. Counts read from a record
// never reserve anything up front: a binary count is checked against the
// bytes left, an XML count reads at most the templates present.

#include <cstdlib>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DataBases/Camera/KRVBinaryRecords.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTTemplateContainerRecords";
// Goes out as a 16-bit element. readBinary tells this layout from the one it calls the old format
// by the type of the first element, so the width matters as much as the value.
constexpr int16_t kContainerVersion = 1;

// The fallback covers only a missing attribute. Text that is present but not numeric goes through
// atoi and gives 0, so a template_width of "abc" yields 0 and not 22, and checkedDimension then
// rejects it.
int attributeInt(const XMLSupport& xml, const char* name, int fallback, bool* present = nullptr) {
  std::string text;
  const bool found = xml.getAttribute(name, text);
  if (present) *present = found;
  return found ? std::atoi(text.c_str()) : fallback;
}

// Rejects zero and negative values before the cast, which would turn -1 into 4294967295. Upper
// limits are left to initialize().
uint32_t checkedDimension(int value, const char* name) {
  if (value <= 0)
    throw ParsingException(std::string("DOTTemplateContainer::read: invalid \"") + name + "\" " + std::to_string(value),
                           -1);
  return static_cast<uint32_t>(value);
}
}  // namespace

// Attributes go to the element the cursor is on, so all of them are set before addChild moves it
// into DOTDataContainer. Clusters are not written; read() builds them again.
void DOTTemplateContainer::write(XMLSupport& xml) const {
  xml.setAttributeValue<int32_t>("classes", static_cast<int32_t>(classCount));
  xml.setAttributeValue<int32_t>("templates", static_cast<int32_t>(templateCount));
  xml.setAttributeValue<int32_t>("elem", static_cast<int32_t>(templateBytes));
  xml.setAttributeValue<int32_t>("bins", static_cast<int32_t>(binCount));
  xml.setAttributeValue<float>("min_norm", 0.02f);
  xml.setAttributeValue<int32_t>("template_width", static_cast<int32_t>(templateWidth));
  xml.setAttributeValue<int32_t>("template_height", static_cast<int32_t>(templateHeight));
  xml.setAttributeValue<int32_t>("template_element_size", static_cast<int32_t>(cellSize));
  xml.setAttributeValue<bool>("hasBinaryImage", binaryImages);
  xml.addChild("DOTDataContainer");
  uint32_t written = 0;
  for (const auto& entry : templates) {
    if (written++ == templateCount) break;
    entry->dotTemplate->write(xml);
  }
  xml.leaveElement();
}

void DOTTemplateContainer::read(XMLSupport& xml) {
  // A missing or negative count becomes 0, and then no template is kept.
  const int count = std::max(0, attributeInt(xml, "templates", 0));
  const uint32_t width = checkedDimension(attributeInt(xml, "template_width", 22), "template_width");
  const uint32_t height = checkedDimension(attributeInt(xml, "template_height", 22), "template_height");
  const uint32_t cell = checkedDimension(attributeInt(xml, "template_element_size", 7), "template_element_size");
  bool present = false;
  const int flag = attributeInt(xml, "hasBinaryImage", 0, &present);
  if (present) binaryImages = flag != 0;
  try {
    // A size that passed checkedDimension can still exceed the limits of initialize(), such as 300
    // × 300 = 90000 cells against 65536. The catch turns that into a ParsingException, so bad
    // sizes reach the caller as one exception type.
    initialize(width, height, cell);
  } catch (const InternalError& error) {
    throw ParsingException(error.what(), -1);
  }
  templateCount = 0;
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name != "DOTDataContainer") {
      KRV_LOG(LOG_WARNING, kSource, "DOTTemplateContainer::read unknown member \"%s\"\n", name.c_str());
      continue;
    }
    if (!xml.hasChildren()) {
      templateCount = 0;
      // Only DOTDataContainer was entered here, so a single step brings the cursor back to the
      // container's own element.
      xml.leaveElement();
      return;
    }
    // Every child is visited so that the cursor ends on the last one; at
    // most the announced number of templates is read.
    int readCount = 0;
    std::string child;
    while (xml.nextElement(child)) {
      if (readCount >= count) continue;
      ++readCount;
      // Only a template whose record holds its descriptor data is kept.
      auto dotTemplate = std::make_shared<DOTemplate>(width, height, cell, 8);
      // Drops what the constructor may have allocated, so that isDataAllocated() below answers for
      // the record alone.
      dotTemplate->releaseBuffers();
      dotTemplate->read(xml);
      if (dotTemplate->isDataAllocated()) addTemplate(dotTemplate, false);
    }
    if (readCount < count)
      KRV_LOG(LOG_WARNING, kSource, "DOTTemplateContainer::read: %d templates announced, %d present\n", count,
              readCount);
    // The cursor is on the last template; this returns it to DOTDataContainer, and the outer loop
    // goes on with that element's siblings.
    xml.leaveElement();
  }
  // The templates were added without updating the class count, so it is taken once over the full
  // list. Clustering follows because it needs the whole list and the record holds no clusters.
  classCount = countClasses();
  cluster(4);
  xml.leaveElement();
}

// Element order and types must match readBinary step by step, because values are passed without
// names.
void DOTTemplateContainer::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt16(kContainerVersion);
  out.writeInt32(static_cast<int32_t>(templateCount));
  out.writeInt32(static_cast<int32_t>(binCount));
  out.writeFloat(0.02f);
  out.writeInt32(static_cast<int32_t>(templateWidth));
  out.writeInt32(static_cast<int32_t>(templateHeight));
  out.writeInt32(static_cast<int32_t>(cellSize));
  // The reader takes these two flags as "binary images stored" and "intrinsics shared". Both are
  // false, in line with the setters in the loop below: each template is written with its pose-only
  // mode off and without its binary image.
  out.writeBool(false);
  out.writeBool(false);
  uint32_t written = 0;
  for (const auto& entry : templates) {
    if (written++ == templateCount) break;
    entry->dotTemplate->setPoseOnly(false);
    entry->dotTemplate->setStoreBinaryImage(false);
    entry->dotTemplate->writeBinary(out);
  }
}

void DOTTemplateContainer::readBinary(BinarySerializerInputStream& in) {
  int32_t count = 0, bins = 0, width = 0, height = 0, cell = 0;
  bool images = false, sharedIntrinsics = false;
  // Both layouts start with a version and differ in its type, so the type is probed before
  // anything is consumed. An unsupported version returns with the container unchanged.
  if (in.isNextElementOfType(INT32_ELEMENT)) {
    const int32_t version = in.readInt32();
    if (version != 1) {
      KRV_LOG(LOG_ERROR, kSource, "DOTTemplateContainer::readBinary: Old file format found, but unsupported version '%u'\n",
              static_cast<unsigned>(version));
      return;
    }
    // The string and the integers on either side of the count are read only to move the stream on
    // to the fields that both layouts share.
    in.readString();
    in.readInt32();
    count = in.readInt32();
    in.readInt32();
  } else {
    const uint16_t version = in.readInt16();
    if (version != 1) {
      KRV_LOG(LOG_ERROR, kSource, "DOTTemplateContainer::readBinary: Unsupported version '%u'\n",
              static_cast<unsigned>(version));
      return;
    }
    count = in.readInt32();
  }
  bins = in.readInt32();
  in.readFloat();
  width = in.readInt32();
  height = in.readInt32();
  cell = in.readInt32();
  images = in.readBool();
  sharedIntrinsics = in.readBool();

  // The header checks run before the container is touched, so a refused header leaves the previous
  // content in place.
  if (bins != 8) throw BinarySerializerError("DOTTemplateContainer::readBinary: unsupported bin count " + std::to_string(bins));
  // The products are formed in 64 bits because 65536 × 65536 does not fit in 32. A side of 22
  // cells of 7 pixels gives (22 + 1) · 7 + 2 = 163, well below 65535.
  if (width <= 0 || height <= 0 || cell < 2 || int64_t(width) * height > 65536 ||
      (int64_t(width) + 1) * cell + 2 > 65535 || (int64_t(height) + 1) * cell + 2 > 65535)
    throw BinarySerializerError("DOTTemplateContainer::readBinary: unsupported template size");
  // Each template record holds at least its descriptor byte array (6 bytes of
  // element header and the data), so the count is bounded by the bytes left.
  const uint64_t minRecordBytes = 6 + DOTBuffers::roundUp16(uint64_t(width) * uint64_t(height));
  // For 16 × 16 cells a record takes at least 6 + 256 = 262 bytes, so with 1000 bytes left a count
  // of 3 passes (786) and 4 is refused (1048).
  const uint64_t left = static_cast<uint64_t>(in.getSize() - in.getPosition());
  if (count < 0 || uint64_t(count) * minRecordBytes > left)
    throw BinarySerializerError("DOTTemplateContainer::readBinary: " + std::to_string(count) +
                                " templates cannot fit in the bytes left");

  binaryImages = images;
  initialize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(cell));
  IntrinsicData shared;
  for (int32_t i = 0; i < count; ++i) {
    auto dotTemplate = std::make_shared<DOTemplate>(width, height, cell, bins);
    // Must be set before readBinary, since it selects what the record is expected to hold. With
    // shared intrinsics the first template is read in full and the later ones as pose only; they
    // receive the first one's intrinsics below.
    dotTemplate->setPoseOnly(i != 0 && sharedIntrinsics);
    dotTemplate->setStoreBinaryImage(binaryImages);
    dotTemplate->readBinary(in);
    if (sharedIntrinsics) {
      if (i == 0)
        shared = dotTemplate->getCamera().getIntrinsicData();
      else
        dotTemplate->getCamera().setIntrinsicData(shared);
    }
    addTemplate(dotTemplate, false);
  }
  classCount = countClasses();
  cluster(4);
}

// Writes one Class element per template, not per class number, so the same Number can occur
// repeatedly. A template without descriptor data gets an empty text.
void DOTTemplateContainer::writeClassData(XMLSupport& xml) const {
  for (const auto& entry : templates) {
    xml.addChild("Class");
    xml.setAttributeValue<int32_t>("Number", entry->dotTemplate->getClassNr());
    xml.addChild("TemplateData");
    std::string text;
    const uint8_t* data = entry->dotTemplate->getTemplateData();
    for (uint32_t i = 0; data && i < templateBytes && i < entry->dotTemplate->getTemplateDataSize(); ++i) {
      text += static_cast<char>(data[i]);
      text += ' ';
    }
    xml.addText(text);
    xml.leaveElement();  // closes the text
    // These two steps leave TemplateData and then Class, which makes the next Class a sibling and
    // not a child.
    xml.leaveElement();
    xml.leaveElement();
  }
}

}  // namespace KRV
