// The marker's XML element and its marker documents.
#include <iostream>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "Marker/KRVMarker.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingBasics/Marker/KRVMarker";

using Vector3 = OXM::Math::VectorF<double, 3>;

std::string vectorText(const Vector3& v) { return AttributeConversion<Vector3>::toText(v); }

// An absent attribute leaves v as it is, so a document that omits it keeps the marker's current
// vector.
void readVector(XMLSupport& xml, const char* name, Vector3& v) {
  std::string text;
  if (xml.getAttribute(name, text)) AttributeConversion<Vector3>::fromText(text, v, "XML");
}

// Reads into a temporary and assigns only on success, so a missing or unreadable attribute leaves
// the caller's value, often a default, untouched.
template <typename T>
void readValue(XMLSupport& xml, const char* name, T& value) {
  T read{};
  if (xml.getAttributeValue(name, read)) value = read;
}

}  // namespace

// Writes the state attributes, both transforms and the constraints. Each addChild is paired with a
// leaveElement, so the cursor is back on the marker's own element when write goes on to add its
// attributes there.
void Marker::writeMembers(XMLSupport& xml) const {
  xml.setAttribute("UseForInit", useForInit_ ? "1" : "0");
  xml.setAttribute("UseAsPointConstraint", useAsPointConstraint_ ? "1" : "0");
  // get() is called only for an id inside the enum's range; for any other id, such as -1, an empty
  // attribute is written.
  xml.setAttribute("AlignmentState", alignmentState_.getId() >= 0 &&
                                             static_cast<std::size_t>(alignmentState_.getId()) < alignmentState_.size()
                                         ? alignmentState_.get()
                                         : std::string());
  // The element name comes from the transform's own type, and readMembers builds the same two
  // names from it, so both sides have to change together.
  const std::string wrapperName = sRt_.getType().getName();
  xml.addChild(wrapperName);
  sRt_.write(xml);
  xml.leaveElement();
  xml.addChild("Init" + wrapperName);
  initSimTrans_.write(xml);
  xml.leaveElement();
  xml.addChild("AlignmentConstraints");
  xml.setAttributeValue("ConstraintType", constraintType_);
  xml.setAttribute("ConstraintOffset", vectorText(constraintOffset_));
  xml.setAttribute("ConstraintSubspace", vectorText(constraintSubspace_));
  xml.leaveElement();
}

void Marker::write(XMLSupport& xml) const {
  writeMembers(xml);
  xml.setAttributeValue("MarkerSamples", codeColumns_);
  xml.setAttributeValue("BitSamples", bitSamples_);
  xml.setAttributeValue("NBPoints", static_cast<uint32_t>(points3D_.size()));
  xml.addChild("Code");
  // Only the inner cells are stored: with 6 rows and 6 columns these are Line1 to Line4 with four
  // characters each. The border is left out because readCode sets it to 0 itself.
  for (int32_t r = 1; r <= codeRows_ - 2; ++r) {
    std::string line;
    for (int32_t c = 1; c <= codeColumns_ - 2; ++c) line += std::to_string(getCell(r, c));
    xml.setAttribute("Line" + std::to_string(r), line);
  }
  xml.leaveElement();
  xml.addChild("Points3D");
  // This count is the limit that readPoints applies; the NBPoints attribute of the marker element
  // is not read back here.
  xml.setAttributeValue("nb", static_cast<uint32_t>(points3D_.size()));
  for (const HomgPoint3Covd& point : points3D_) {
    xml.addChild("Vector4d");
    point.write(xml);
    xml.leaveElement();
  }
  xml.leaveElement();
}

// The grid size is set before the child elements are read, because readCode walks codeRows_ and
// codeColumns_. A size out of range is logged and the present grid stays.
void Marker::read(XMLSupport& xml) {
  // A document without a readable MarkerSamples counts as 6, whatever size the marker had before.
  int32_t samples = 6;
  readValue(xml, "MarkerSamples", samples);
  if (samples < 0 || samples > kMaxMarkerSamples)
    KRV_LOG(LOG_WARNING, kSource, "Marker::read MarkerSamples %d out of range\n", samples);
  else
    setMarkerSamples(samples);
  readValue(xml, "BitSamples", bitSamples_);
  readMembers(xml);
}

// Takes the child elements in whatever order they come and puts off the steps that depend on
// several of them until the loop is done. Unknown elements are logged and passed over.
void Marker::readMembers(XMLSupport& xml) {
  readValue(xml, "UseForInit", useForInit_);
  readValue(xml, "UseAsPointConstraint", useAsPointConstraint_);
  std::string state;
  if (xml.getAttribute("AlignmentState", state)) alignmentState_.set(std::string_view(state));

  const std::string wrapperName = sRt_.getType().getName();
  const std::string initName = "Init" + wrapperName;
  bool readTransform = false;
  bool readInitTransform = false;
  // As in readPoints, leaveElement runs only after hasChildren has returned true; the two belong
  // together, or the cursor would end on the wrong level.
  if (xml.hasChildren()) {
    std::string name;
    while (xml.nextElement(name)) {
      if (name == wrapperName) {
        sRt_.read(xml);
        readTransform = true;
      } else if (name == initName) {
        initSimTrans_.read(xml);
        readInitTransform = true;
      } else if (name == "AlignmentConstraints") {
        readValue(xml, "ConstraintType", constraintType_);
        readVector(xml, "ConstraintOffset", constraintOffset_);
        readVector(xml, "ConstraintSubspace", constraintSubspace_);
      } else if (name == "Code") {
        readCode(xml);
      } else if (name == "Points3D") {
        readPoints(xml);
      } else {
        KRV_LOG(LOG_WARNING, kSource,
                "Marker::read unknown element \"%s\", expected \"Points3D\", \"Code\", or \"SimilarityTransform\"!\n",
                name.c_str());
      }
    }
    xml.leaveElement();
  }
  // A document with only the current transform also defines the initial one; otherwise the marker
  // would keep an initial pose from before the load.
  if (readTransform && !readInitTransform) initSimTrans_.setSimilarityTransform(sRt_.getSimilarityTransform());
  // The rebuild waits for the end of the loop because points and transform can come in either
  // order and the correspondences depend on both.
  if (correspondencesDirty_) updateCorrespondencies();
  if (correspondences_->empty()) {
    KRV_LOG(LOG_WARNING, kSource,
            "Marker::XML-Read: Correspondency-Container size is 0. Probably your Marker-xml definition is too old. "
            "Try saving - modifying - and loading again.\n");
    std::cout << "Old Marker xml definition detected!" << std::endl;
  }
}

// Sets the border to 0, fills the inner cells from the Line attributes and then derives the id. A
// row whose attribute is missing keeps its present cells.
void Marker::readCode(XMLSupport& xml) {
  for (int32_t r = 0; r < codeRows_; ++r)
    for (int32_t c = 0; c < codeColumns_; ++c)
      if (r == 0 || c == 0 || r == codeRows_ - 1 || c == codeColumns_ - 1) setCell(r, c, 0);
  for (int32_t r = 1; r <= codeRows_ - 2; ++r) {
    std::string line;
    if (!xml.getAttribute("Line" + std::to_string(r), line)) continue;
    // Cells without a character (a short line) are black.
    for (int32_t c = 1; c <= codeColumns_ - 2; ++c) {
      // The text has no border cells, so column c is character c - 1: "0110" in Line1 sets cells
      // (1,2) and (1,3) to 1.
      const std::size_t at = static_cast<std::size_t>(c - 1);
      setCell(r, c, at < line.size() && line[at] != '0' ? 1 : 0);
    }
  }
  // Has to follow the loops, since the id would otherwise belong to the cells from before the
  // read.
  computeCodeId();
}

// Drops the old correspondences and sets the dirty flag even when no points follow, so that
// readMembers rebuilds them from whatever points3D_ holds then.
void Marker::readPoints(XMLSupport& xml) {
  correspondences_->clear();
  correspondencesDirty_ = true;
  uint32_t count = 0;
  readValue(xml, "nb", count);
  if (count == 0 || !xml.hasChildren()) return;
  std::string name;
  std::size_t index = 0;
  bool warnedExtra = false;
  // The index is tested first, so no element beyond nb is taken. With nb 6 and a marker of 4
  // points, four are read, the fifth is skipped with a warning and the sixth silently.
  while (index < count && xml.nextElement(name)) {
    if (index >= points3D_.size()) {
      // The point list keeps its size: elements beyond it are skipped.
      if (!warnedExtra)
        KRV_LOG(LOG_WARNING, kSource, "Marker::read Points3D has more points than the marker's %u, skipped\n",
                static_cast<unsigned>(points3D_.size()));
      warnedExtra = true;
      ++index;
      continue;
    }
    // The index advances even if the element's name turns out to be unknown: that point keeps its
    // old value and the later ones still land in their own places.
    HomgPoint3Covd& point = points3D_[index++];
    // "HomgPoint3Cov" has to be tested before "HomgPoint3", which it contains; in the other order
    // such points would be read as plain ones.
    if (name == "Vector4d" || name.find("HomgPoint3Cov") != std::string::npos) {
      point.read(xml);
    } else if (name.find("HomgPoint3") != std::string::npos) {
      HomgPoint3d plain(point.x(), point.y(), point.z(), point.w());
      plain.read(xml);
      // Brings the point to w = 1, so (2, 0, 0, 2) is stored as (1, 0, 0, 1).
      if (plain.w() != 1.0) {
        plain.x() /= plain.w();
        plain.y() /= plain.w();
        plain.z() /= plain.w();
        plain.w() = 1.0;
      }
      point.x() = plain.x();
      point.y() = plain.y();
      point.z() = plain.z();
      point.w() = plain.w();
    } else {
      KRV_LOG(LOG_WARNING, kSource, "Marker::read expected \"%s\" and got \"%s\"!!!!!\n", "Vector4d", name.c_str());
    }
  }
  xml.leaveElement();
}

// A failed open, a failed close and an exception all end in the same log line and in false.
bool Marker::save(const std::string& fileName) const {
  try {
    XMLSupport xml;
    const bool opened = xml.openWrite(fileName);
    xml.addChild(getType().getName());
    write(xml);
    xml.leaveElement();
    // close() stands first so that it also runs when the file could not be opened.
    if (xml.close() && opened) return true;
  } catch (const std::exception&) {
  }
  KRV_LOG(LOG_ERROR, kSource, "Marker::save exception caught !!!!!");
  return false;
}

// True means that nothing threw: a file without a Marker element is logged, leaves the marker
// unchanged and still gives true. After false the marker may be partly read, since read works on
// it in place.
bool Marker::load(const std::string& fileName) {
  XMLSupport xml;
  try {
    xml.openRead(fileName);
    if (!xml.enterChild("Marker")) {
      KRV_LOG(LOG_ERROR, kSource, "Marker::load no Marker tag found in file %s\n", fileName.c_str());
      xml.close();
      return true;
    }
    read(xml);
    xml.close();
    return true;
  } catch (const std::exception&) {
    std::cerr << "Marker::load exception occured while loading " << fileName << std::endl;
  }
  xml.close();
  return false;
}

}  // namespace KRV
