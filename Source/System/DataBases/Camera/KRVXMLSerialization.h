#pragma once

// XML forms of the SDK's value types, written and read through the document
// cursor on its current element: quaternions and 3-vectors as attribute texts
// (17 significant digits), a Euclidean transform with its timestamp, camera
// intrinsics and whole cameras as attributes and child elements.
// Legacy::read turns the XML text of a document back into a data object of a
// given type.

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Base/KRVException.h"
#include "Base/KRVExport.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV {

class Base;
class Camera;
class EuclideanTransform;
class IntrinsicData;

namespace XMLSerialization {

/// "w x y z", 17 significant digits.
KW_EXPORT void writeValues(XMLSupport& xml, const std::string& name, const OXM::Math::QuaternionT<double>& q);
/// "[x y z ]", 17 significant digits.
KW_EXPORT void writeValues(XMLSupport& xml, const std::string& name, const OXM::Math::VectorF<double, 3>& v);
/// False when the attribute is absent or its text does not hold the numbers.
KW_EXPORT bool readValues(XMLSupport& xml, const std::string& name, OXM::Math::QuaternionT<double>& q);
KW_EXPORT bool readValues(XMLSupport& xml, const std::string& name, OXM::Math::VectorF<double, 3>& v);

/// Attributes "t" (timestamp), "calibrated", "bUseQuaternion"; children "R"
/// (attribute "rotation") and "t" (attribute "translation").
KW_EXPORT void write(XMLSupport& xml, const EuclideanTransform& transform, double timestamp);
/// The transform (identity and invalid where the element says nothing) and its timestamp.
KW_EXPORT std::pair<EuclideanTransform, double> readEuclideanTransform(XMLSupport& xml);

/// Attributes "calibrated", "CalibrationError"; children "Image_Resolution",
/// "Normalized_Principal_Point", "Normalized_Focal_Length_and_Skew" (%.10e)
/// and "Lens_Distortion".
KW_EXPORT void write(XMLSupport& xml, const IntrinsicData& intrinsics);
KW_EXPORT void read(XMLSupport& xml, IntrinsicData& intrinsics);

/// Children "IntrinsicDataPerspective" and "ExtrinsicData".
KW_EXPORT void write(XMLSupport& xml, const Camera& camera);
KW_EXPORT void read(XMLSupport& xml, Camera& camera);

/// The object's own XML form.
KW_EXPORT void write(XMLSupport& xml, const Base& object);
/// A complete document holding the object as the one element under the root.
KW_EXPORT std::string writeToString(const Base& object);

namespace Legacy {

/// A new T read from the first element below the document element (or the
/// document element itself when it has no children); throws ParsingException
/// for unparsable text and RuntimeException for an element of another type.
template <typename T>
std::shared_ptr<T> read(const std::string& text) {
  auto object = std::make_shared<T>();
  XMLSupport xml;
  std::istringstream in(text);
  xml.parse(in);
  std::string name = xml.getElementName();
  if (xml.hasChildren()) xml.nextElement(name);
  const std::string& expected = object->getType().getName();
  if (name != expected)
    throw RuntimeException("XMLSerialization::Legacy::read: Expected type " + expected + " but got " + name);
  object->read(xml);
  return object;
}

}  // namespace Legacy

/// The object stored beside a recorded frame in "<basePath>_<suffix>.xml";
/// empty (with a warning naming the file and `hint`) when the file does not exist.
template <typename T>
std::optional<std::shared_ptr<T>> readLegacyXMLFile(const std::string& basePath, const std::string& suffix,
                                                    const std::string& hint) {
  const std::string fileName = basePath + "_" + suffix + ".xml";
  if (!FileSystemUtils::exists(FileSystemUtils::toPhysicalPath(fileName))) {
    KRV_LOG(LOG_WARNING, "Source/System/FileIO/KRVXMLSerialization", "Did not find \"%s\". %s\n", fileName.c_str(),
            hint.c_str());
    return std::nullopt;
  }
  return Legacy::read<T>(FileSystemUtils::readFile(fileName));
}

}  // namespace XMLSerialization
}  // namespace KRV
