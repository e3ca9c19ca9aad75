/*
 * Converts transforms, intrinsics and cameras to and from XML at the document cursor's current
 * element. The camera functions build on those for intrinsics and transforms, which in turn use
 * the number and text helpers at the top. Callers open an element before writing and leave it
 * afterwards; in the readers, each successful hasChildren is paired with a leaveElement. Numbers
 * are formatted here in the classic locale, so the texts do not depend on the user's language
 * settings.
 */
#include "DataBases/Camera/KRVXMLSerialization.h"

#include <cstring>
#include <locale>

#include "Base/KRVBase.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Math/KRVEuclideanTransform.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVResolution.h"

namespace KRV::XMLSerialization {

namespace {

const char* const kSource = "Source/System/FileIO/KRVXMLSerialization";

// Skips any of `chars` in the stream.
void skip(std::istream& in, const char* chars) {
  // The test for good() matters: in "1 2 3" the last extraction already reaches the end, and a
  // peek after that would set the fail bit and make readValues report an error.
  while (in.good()) {
    const int c = in.peek();
    if (c == std::char_traits<char>::eof() || !std::strchr(chars, c)) return;
    in.get();
  }
}

// The attribute parsed by stream extraction; the value the extraction leaves
// (0 for a text without a number, the largest double for one beyond it) is
// stored whenever the attribute is present.
template <typename T>
bool readNumber(XMLSupport& xml, const std::string& name, T& value) {
  std::string text;
  if (!xml.getAttribute(name, text)) return false;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> value;
  // Tells only that the attribute was present, not that its text held a number.
  return true;
}

// Ten digits after the point, so 0.5 becomes "5.0000000000e-01".
std::string scientific(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(10);
  out << value;
  return out.str();
}

}  // namespace

void writeValues(XMLSupport& xml, const std::string& name, const OXM::Math::QuaternionT<double>& q) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(17);
  out << q.w << ' ' << q.x << ' ' << q.y << ' ' << q.z;
  xml.setAttribute(name, out.str());
}

void writeValues(XMLSupport& xml, const std::string& name, const OXM::Math::VectorF<double, 3>& v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(17);
  out << '[' << v[0] << ' ' << v[1] << ' ' << v[2] << ' ' << ']';
  xml.setAttribute(name, out.str());
}

bool readValues(XMLSupport& xml, const std::string& name, OXM::Math::QuaternionT<double>& q) {
  std::string text;
  if (!xml.getAttribute(name, text)) return false;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> q.w >> q.x >> q.y >> q.z;
  // A failed component also fails those after it, so one check at the end covers all four. The
  // components read before the failure have already been stored in q.
  return !in.fail();
}

bool readValues(XMLSupport& xml, const std::string& name, OXM::Math::VectorF<double, 3>& v) {
  std::string text;
  if (!xml.getAttribute(name, text)) return false;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  for (std::size_t i = 0; i < 3; ++i) {
    // Brackets and blanks are both skipped, so "[1 2 3 ]" and "1 2 3" give the same vector.
    skip(in, "[ ");
    in >> v[i];
  }
  skip(in, "] ");
  // Reaching the end of the text sets only the end-of-file bit, which fail() does not count as an
  // error.
  return !in.fail();
}

void write(XMLSupport& xml, const EuclideanTransform& transform, double timestamp) {
  // The name "t" serves twice: as this attribute for the timestamp and as a child element for the
  // translation.
  xml.setAttributeValue("t", timestamp);
  xml.setAttributeValue("calibrated", transform.isValid());
  xml.setAttributeValue("bUseQuaternion", true);
  xml.addChild("R");
  writeValues(xml, "rotation", transform.getRotation());
  xml.leaveElement();
  xml.addChild("t");
  writeValues(xml, "translation", transform.getTranslation());
  xml.leaveElement();
}

std::pair<EuclideanTransform, double> readEuclideanTransform(XMLSupport& xml) {
  double timestamp = 0;
  xml.getAttributeValue("t", timestamp);
  EuclideanTransform transform;
  bool valid = false;
  if (xml.getAttributeValue("calibrated", valid)) transform.setValid(valid);
  if (xml.hasChildren()) {
    std::string name;
    xml.nextElement(name);
    if (name == "R") {
      // Starts from the current rotation, so an absent attribute puts the same value back. The
      // translation below works likewise.
      OXM::Math::QuaternionT<double> rotation = transform.getRotation();
      readValues(xml, "rotation", rotation);
      transform.setRotation(rotation);
    } else {
      KRV_LOG(LOG_WARNING, kSource, "ExtrinsicData::read expected \"R\" and got \"%s\"!!!!!\n", name.c_str());
    }
    // The children are taken by position, R before t, in the order write produces.
    xml.nextElement(name);
    if (name == "t") {
      OXM::Math::VectorF<double, 3> translation = transform.getTranslation();
      readValues(xml, "translation", translation);
      transform.setTranslation(translation);
    } else {
      KRV_LOG(LOG_WARNING, kSource, "ExtrinsicData::read expected \"t\" and got \"%s\"!!!!!\n", name.c_str());
    }
    xml.leaveElement();
  }
  return {transform, timestamp};
}

void write(XMLSupport& xml, const IntrinsicData& intrinsics) {
  xml.setAttributeValue("calibrated", intrinsics.getCalibrated());
  xml.setAttributeValue("CalibrationError", intrinsics.getCalibrationError());
  xml.addChild("Image_Resolution");
  xml.setAttributeValue("w", intrinsics.getWidth());
  xml.setAttributeValue("h", intrinsics.getHeight());
  xml.leaveElement();
  xml.addChild("Normalized_Principal_Point");
  xml.setAttribute("cx", scientific(intrinsics.getCxNorm()));
  xml.setAttribute("cy", scientific(intrinsics.getCyNorm()));
  xml.leaveElement();
  xml.addChild("Normalized_Focal_Length_and_Skew");
  xml.setAttribute("fx", scientific(intrinsics.getFxNorm()));
  xml.setAttribute("fy", scientific(intrinsics.getFyNorm()));
  xml.setAttribute("s", scientific(intrinsics.getSkewNorm()));
  xml.leaveElement();
  xml.addChild("Lens_Distortion");
  // The distortion writes itself into the Lens_Distortion element opened just before.
  intrinsics.getDistortionParameters().write(xml);
  xml.leaveElement();
}

void read(XMLSupport& xml, IntrinsicData& intrinsics) {
  int32_t calibrated = 0;
  // Set in either case: a missing attribute, or a text that does not yield the number 1, marks the
  // intrinsics as not calibrated.
  intrinsics.calibrated(readNumber(xml, "calibrated", calibrated) && calibrated == 1);
  double error = 0;
  if (readNumber(xml, "CalibrationError", error)) intrinsics.setCalibrationError(error);

  // Resolution and principal point first, so that the focal lengths and the
  // distortion are set against them whatever the order in the file.
  std::string name;
  if (xml.hasChildren()) {
    while (xml.nextElement(name)) {
      if (name == "Image_Resolution") {
        // Both start at zero, so a side missing from the element becomes 0 rather than keeping its
        // former value.
        uint64_t width = 0, height = 0;
        readNumber(xml, "w", width);
        readNumber(xml, "h", height);
        intrinsics.setResolution(Resolution(width, height));
      } else if (name == "Normalized_Principal_Point") {
        double value = 0;
        if (readNumber(xml, "cx", value)) intrinsics.setCxNorm(value);
        if (readNumber(xml, "cy", value)) intrinsics.setCyNorm(value);
      }
    }
    // Ends the first pass; the next hasChildren then starts again from the first child.
    xml.leaveElement();
  }
  if (xml.hasChildren()) {
    while (xml.nextElement(name)) {
      if (name == "Normalized_Focal_Length_and_Skew") {
        double value = 0;
        if (readNumber(xml, "fx", value)) intrinsics.setFxNorm(value);
        if (readNumber(xml, "fy", value)) intrinsics.setFyNorm(value);
        if (readNumber(xml, "s", value)) intrinsics.setSkewNorm(value);
      } else if (name == "Lens_Distortion") {
        LensDistortionPerspective distortion;
        distortion.read(xml);
        intrinsics.setDistortionParameters(distortion);
      }
    }
    xml.leaveElement();
  }
  // Comes after all setters, so that the cached matrices are derived from the final values.
  intrinsics.updateCachedMatrices();
}

void write(XMLSupport& xml, const Camera& camera) {
  xml.addChild("IntrinsicDataPerspective");
  write(xml, camera.getIntrinsicData());
  xml.leaveElement();
  xml.addChild("ExtrinsicData");
  // The extrinsic element carries the timestamp of the intrinsics.
  write(xml, camera.getExtrinsicData(), camera.getIntrinsicData().getTimeStamp());
  xml.leaveElement();
}

void read(XMLSupport& xml, Camera& camera) {
  if (xml.hasChildren()) {
    std::string name;
    while (xml.nextElement(name)) {
      if (name == "IntrinsicDataPerspective") {
        // Read into a fresh object and then set as a whole, so parts absent from the file take
        // their defaults instead of the camera's former values.
        IntrinsicData intrinsics;
        read(xml, intrinsics);
        camera.setIntrinsicData(intrinsics);
      } else if (name == "ExtrinsicData") {
        // Only the transform is used; the timestamp in the pair is dropped.
        camera.setExtrinsicData(readEuclideanTransform(xml).first);
      } else {
        KRV_LOG(LOG_WARNING, kSource, "Camera::read unknown member \"%s\"\n", name.c_str());
      }
    }
    xml.leaveElement();
  }
  // Placed after the loop because the two members may come in either order, and run even when the
  // element has no children.
  camera.ComputeP();
}

void write(XMLSupport& xml, const Base& object) { object.write(xml); }

std::string writeToString(const Base& object) {
  // Declared before the XML object, which is given its address, so that it is destroyed after it.
  std::ostringstream out;
  XMLSupport xml;
  xml.openWriteStream(&out);
  // Named after the type, which is what Legacy::read compares with the type it is asked for.
  xml.addChild(object.getType().getName());
  object.write(xml);
  // The document must be closed before the text is taken from the stream.
  xml.close();
  return out.str();
}

}  // namespace KRV::XMLSerialization
