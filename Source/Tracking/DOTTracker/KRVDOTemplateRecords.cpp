// XML and binary records of a DOTemplate. Both readers rely on the
// dimensions and flags set before they are called (the container constructs
// each template with the stored dimensions first).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTemplate.h"
#include "DataBases/Camera/KRVBinaryRecords.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

namespace {
// Stores a template as XML or as a typed binary stream and loads it back. Neither format carries
// the grid dimensions for the reader, so buffer lengths come from the sizes already set in the
// object. In XML, elements are matched by name and byte buffers travel as decimal text. In binary,
// order alone gives the fields their meaning, with element types consulted at two points to tell
// older layouts and the optional edge image apart. A change to a writer therefore has to be
// matched in its reader.
constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTemplateRecords";
constexpr int16_t kTemplateVersion = 3;

std::string bytesToText(const uint8_t* data, uint32_t count) {
  std::string text;
  // Four characters per byte is the upper bound: three digits and a space, as in "255 ".
  text.reserve(std::size_t(count) * 4);
  for (uint32_t i = 0; i < count; ++i) {
    text += std::to_string(static_cast<unsigned>(data[i]));
    text += ' ';
  }
  return text;
}

// Reads `count` numbers of the element's text, each taken as an unsigned
// 16-bit value and stored as a byte. Fewer numbers than the buffer holds are
// a ParsingException naming the element.
void textToBytes(const std::string& text, uint8_t* data, uint32_t count, const std::string& element) {
  const char* p = text.c_str();
  for (uint32_t i = 0; i < count; ++i) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    // Also catches the end of the text, where p stands on the terminating zero, and a minus sign.
    if (*p < '0' || *p > '9')
      throw ParsingException("DOTemplate::read: element \"" + element + "\" holds " + std::to_string(i) +
                                 " numbers, " + std::to_string(count) + " expected",
                             -1);
    unsigned long value = 0;
    while (*p >= '0' && *p <= '9') {
      // Masking at each digit keeps the value modulo 65536, so a long run of digits cannot
      // overflow. The later cast keeps the low byte: "300" is stored as 44.
      value = (value * 10 + static_cast<unsigned long>(*p - '0')) & 0xFFFFu;
      ++p;
    }
    data[i] = static_cast<uint8_t>(static_cast<uint16_t>(value));
  }
}

// `present` separates a missing attribute from an empty one, which lets read() apply its defaults.
std::string attributeText(const XMLSupport& xml, const std::string& name, bool& present) {
  std::string value;
  present = xml.getAttribute(name, value);
  return value;
}
}  // namespace

void DOTemplate::write(XMLSupport& xml) const {
  xml.addChild("Template");
  xml.setAttributeValue<int32_t>("ClassNr", classNr);
  xml.setAttributeValue<int32_t>("MaxSimilarityScore", maxSimilarityScore);
  xml.addChild("CameraPerspective");
  XMLSerialization::write(xml, camera);
  xml.leaveElement();
  xml.addChild("BoundingBoxCenterPoint");
  xml.setAttributeValue<float>("x", centerX);
  xml.setAttributeValue<float>("y", centerY);
  xml.leaveElement();
  // The XML record follows hasBinaryImage, whereas writeBinary() follows storeBinaryImage. Either
  // way the buffer itself must exist too.
  if (hasBinaryImage && binaryImage) {
    xml.addChild("BinaryTemplateImage");
    xml.setAttributeValue<int32_t>("image_width", static_cast<int32_t>(getTemplateImageWidth()));
    xml.setAttributeValue<int32_t>("image_height", static_cast<int32_t>(getTemplateImageHeight()));
    xml.addText(bytesToText(binaryImage.get(), binaryImageSize));
    xml.leaveElement();  // closes the text
    xml.leaveElement();
  }
  // The element is written even without descriptor bytes; read() replaces its buffer only when
  // getText() reports text.
  xml.addChild("DescriptorData");
  if (templateData && templateDataSize > 0) {
    xml.addText(bytesToText(templateData.get(), templateDataSize));
    xml.leaveElement();  // closes the text
  }
  xml.leaveElement();
  xml.leaveElement();
}

void DOTemplate::read(XMLSupport& xml) {
  const std::string element = xml.getElementName();
  if (element != "Template") {
    KRV_LOG(LOG_WARNING, kSource, "DOTTemplateContainer::Template::read unknown format \"%s\"\n", element.c_str());
    return;
  }
  bool present = false;
  const std::string classText = attributeText(xml, "ClassNr", present);
  // A missing class number becomes -1, the same value a new template starts with.
  classNr = present ? std::atoi(classText.c_str()) : -1;
  if (!xml.hasChildren()) return;
  std::string name;
  bool more = xml.nextElement(name);
  // The camera is optional, but it is recognised only as the first child. `name` then moves on to
  // the candidate for the centre.
  if (more && name == "CameraPerspective") {
    XMLSerialization::read(xml, camera);
    more = xml.nextElement(name);
  }
  if (more && name == "BoundingBoxCenterPoint") {
    const std::string x = attributeText(xml, "x", present);
    centerX = present ? static_cast<float>(std::atof(x.c_str())) : 0.0f;
    const std::string y = attributeText(xml, "y", present);
    centerY = present ? static_cast<float>(std::atof(y.c_str())) : 0.0f;
    more = xml.nextElement(name);
  } else if (more) {
    // `name` is not advanced here, so a template without a centre still has this element handled
    // by the loop below.
    KRV_LOG(LOG_WARNING, kSource, "DOTTemplateContainer::BoundingBox:read unknown format!!! \"%s\"\n", name.c_str());
  }
  // The remaining elements are taken by name: a record written without a
  // binary template image goes straight on with its descriptor data.
  while (more) {
    if (name == "BinaryTemplateImage") {
      if (hasBinaryImage) {
        std::string text;
        xml.getText(text);
        // Decoding goes into a fresh buffer that replaces the member only afterwards. If
        // textToBytes() throws on too few numbers, the previous image stays in place; the
        // descriptor data below is handled the same way.
        DOTBuffers::ByteBuffer image = DOTBuffers::allocateBytes(binaryImageSize);
        textToBytes(text, image.get(), binaryImageSize, name);
        binaryImage = std::move(image);
      }
    } else if (name == "DescriptorData") {
      std::string text;
      if (xml.getText(text)) {
        DOTBuffers::ByteBuffer data = DOTBuffers::allocateBytes(templateDataSize);
        textToBytes(text, data.get(), templateDataSize, name);
        templateData = std::move(data);
        dataAllocated = true;
      }
      // Descriptor data ends the record, so later siblings are not looked at.
      break;
    } else {
      KRV_LOG(LOG_WARNING, kSource, "DOTTemplateContainer::DescriptorData:read unknown format!!! \"%s\"\n",
              name.c_str());
    }
    more = xml.nextElement(name);
  }
  xml.leaveElement();
}

void DOTemplate::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt16(kTemplateVersion);
  out.writeInt32(static_cast<int32_t>(classNr));
  // The choice between pose and full camera is not recorded in the stream. The reading template
  // must have the same poseOnly setting, or it will expect the wrong element here.
  if (poseOnly)
    out << camera.getExtrinsicData();
  else
    out << camera;
  out.writeFloat(centerX);
  out.writeFloat(centerY);
  out.writeFloat(depth);
  // The two INT32 sizes double as the marker by which readBinary() notices an image. Leaving them
  // out or changing their type would make it take the image for descriptor data.
  if (storeBinaryImage && binaryImage) {
    out.writeInt32(static_cast<int32_t>(getTemplateImageWidth()));
    out.writeInt32(static_cast<int32_t>(getTemplateImageHeight()));
    out.writeUByteArray(binaryImage.get(), static_cast<int32_t>(binaryImageSize));
  }
  DOTBuffers::ByteBuffer empty;
  const uint8_t* data = templateData.get();
  // A template without descriptors still writes an array of templateDataSize bytes, because
  // readBinary() reads one unconditionally.
  if (!data) {
    empty = DOTBuffers::allocateBytes(templateDataSize);
    data = empty.get();
  }
  out.writeUByteArray(data, static_cast<int32_t>(templateDataSize));
}

void DOTemplate::readBinary(BinarySerializerInputStream& in) {
  // Version 0 stands for records that do not begin with an INT16 and go straight to the class
  // number.
  int version = 0;
  if (in.isNextElementOfType(INT16_ELEMENT)) {
    version = in.readInt16();
    if (version < 1 || version > 3) {
      KRV_LOG(LOG_ERROR, kSource, "DOTemplate::readBinary: Unsupported version '%u'\n", static_cast<unsigned>(version));
      // Nothing has been assigned yet, so the template keeps its content, but the stream has
      // already moved past the version number.
      return;
    }
  }
  const int32_t classNumber = in.readInt32();
  // Starts from the current camera so that a pose-only record replaces just the extrinsic part.
  Camera readCamera = camera;
  if (poseOnly) {
    EuclideanTransform pose;
    in >> pose;
    readCamera.setExtrinsicData(pose);
  } else {
    in >> readCamera;
  }
  float x = 0.0f, y = 0.0f, readDepth = 0.0f;
  if (version == 3) {
    x = in.readFloat();
    y = in.readFloat();
    readDepth = in.readFloat();
  } else if (version == 1 || version == 2) {
    double corners[8];
    in.readDoubleArray(corners, 8);
    // The centre is the midpoint of the first and third of four x, y corner pairs. Corners (10,
    // 20) and (110, 80) give (60, 50).
    x = static_cast<float>((corners[0] + corners[4]) * 0.5);
    y = static_cast<float>((corners[1] + corners[5]) * 0.5);
    if (version == 2) readDepth = in.readFloat();
  } else {
    HomgPoint2T<double> points[4];
    for (HomgPoint2T<double>& p : points) p.readBinary(in);
    // The third point is divided by its homogeneous coordinate, so (200, 100, 2) becomes (100,
    // 50). With w equal to zero the raw coordinates are used, which avoids a division by zero.
    const double w = points[2][2];
    const double thirdX = w != 0.0 ? points[2][0] / w : points[2][0];
    const double thirdY = w != 0.0 ? points[2][1] / w : points[2][1];
    x = static_cast<float>((points[0][0] + thirdX) * 0.5);
    y = static_cast<float>((points[0][1] + thirdY) * 0.5);
  }
  // The next element tells what follows: INT32 image sizes before a binary
  // template image, or the descriptor byte array directly.
  DOTBuffers::ByteBuffer image;
  if (in.isNextElementOfType(INT32_ELEMENT)) {
    // The stored width and height are read only to step over them; the byte count comes from
    // binaryImageSize.
    in.readInt32();
    in.readInt32();
    image = DOTBuffers::allocateBytes(binaryImageSize);
    in.readUByteArray(image.get(), static_cast<int32_t>(binaryImageSize));
  }
  DOTBuffers::ByteBuffer data = DOTBuffers::allocateBytes(templateDataSize);
  in.readUByteArray(data.get(), static_cast<int32_t>(templateDataSize));

  // Members change only from here on, after the last read. An exception thrown while reading
  // leaves the template as it was.
  classNr = classNumber;
  camera = readCamera;
  centerX = x;
  centerY = y;
  depth = readDepth;
  if (image) {
    binaryImage = std::move(image);
    hasBinaryImage = true;
  }
  templateData = std::move(data);
  dataAllocated = true;
}

}  // namespace KRV
