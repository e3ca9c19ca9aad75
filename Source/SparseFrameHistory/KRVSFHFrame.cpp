/*
 * Keeps the optional cameras of a frame up to date and stores the frame as XML or binary. The XML
 * form tells up to three cameras apart by element name, whereas the binary form holds only the
 * main one, so an alternative solution or anchor survives only an XML round trip.
 */
#include "SparseFrameHistory/KRVSFHFrame.h"

#include <iostream>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVBinaryRecords.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"

namespace KRV {

SFHFrame::SFHFrame() = default;
SFHFrame::~SFHFrame() = default;

void SFHFrame::setAlternativeSolution(const Camera& value) {
  // Assigning into an existing camera keeps that object alive, so references handed out by
  // getAlternativeSolution stay valid and see the new value.
  if (alternativeSolution)
    *alternativeSolution = value;
  else
    alternativeSolution.emplace(value);
}

void SFHFrame::setAnchor(const Camera& value) {
  if (anchor)
    *anchor = value;
  else
    anchor.emplace(value);
}

void SFHFrame::swapSolutions() {
  if (!alternativeSolution) {
    std::cout << "SFHFrame: swap solutions failed, because no alternative solution defined!" << std::endl;
    return;
  }
  // The copy is needed because the next assignment overwrites the camera.
  const Camera aside = camera;
  camera = *alternativeSolution;
  *alternativeSolution = aside;
}

int32_t SFHFrame::getContainerItemTypeID() const { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }

void SFHFrame::reset() {
  keyFrame = false;
  alternativeSolution.reset();
  anchor.reset();
}

// The literal name must equal cameraElementName, by which SFHFrame::read recognizes the main
// camera.
void writeCameraElement(XMLSupport& xml, const Camera& camera) {
  xml.addChild("CameraPerspective");
  XMLSerialization::write(xml, camera);
  xml.leaveElement();
}

void SFHFrame::write(XMLSupport& xml) const {
  xml.setAttributeValue<int32_t>("FrameId", FrameId);
  xml.setAttribute("isKeyFrame", keyFrame ? "1" : "0");
  writeCameraElement(xml, camera);
  if (alternativeSolution) {
    // The names are joined to "CameraPerspectiveAlternativeSolution" and, below,
    // "CameraPerspectiveAnchor". The reader compares whole names, so the shared prefix causes no
    // mix-up.
    xml.addChild(cameraElementName + alternativeSolutionSuffix);
    XMLSerialization::write(xml, *alternativeSolution);
    xml.leaveElement();
  }
  if (anchor) {
    xml.addChild(cameraElementName + anchorSuffix);
    XMLSerialization::write(xml, *anchor);
    xml.leaveElement();
  }
}

void SFHFrame::read(XMLSupport& xml) {
  xml.getAttributeValue<int32_t>("FrameId", FrameId);
  int32_t key = keyFrame ? 1 : 0;
  if (xml.getAttributeValue<int32_t>("isKeyFrame", key)) keyFrame = key != 0;
  // Without children no child element is entered, so the closing leaveElement must not run either.
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name == cameraElementName) {
      XMLSerialization::read(xml, camera);
    } else if (name == cameraElementName + alternativeSolutionSuffix) {
      // The optional must hold a camera before the reader can fill it.
      if (!alternativeSolution) alternativeSolution.emplace();
      XMLSerialization::read(xml, *alternativeSolution);
    } else if (name == cameraElementName + anchorSuffix) {
      if (!anchor) anchor.emplace();
      XMLSerialization::read(xml, *anchor);
    } else {
      KRV_LOG(LOG_WARNING, "Source/SparseFrameHistory/KRVSFHFrame", "SFHFrame::read unknown member \"%s\"\n",
              name.c_str());
    }
  }
  xml.leaveElement();
}

void SFHFrame::writeBinary(BinarySerializerOutputStream& out) const {
  // The constant comes first here, before the id, unlike in the entity feature record. readBinary
  // skips it and relies on the same order.
  out.writeInt32(1);
  out.writeInt32(FrameId);
  out.writeBool(keyFrame);
  out << camera;
}

void SFHFrame::readBinary(BinarySerializerInputStream& in) {
  (void)in.readInt32();
  FrameId = in.readInt32();
  keyFrame = in.readBool();
  in >> camera;
}

}  // namespace KRV
