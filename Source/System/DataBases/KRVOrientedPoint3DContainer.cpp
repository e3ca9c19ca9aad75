/*
 * Holds a list of oriented points as a data object and gives it its XML form, one child element
 * per point. Writing and reading use the same type name and attribute names, so these must change
 * together. Reading appends to the points already held. The template's own text form is
 * specialised here too, ahead of the instantiation that relies on it.
 */
#include "DataBases/KRVOrientedPoint3DContainer.h"

#include <sstream>

#include "DataBases/KRVDataTemplateImpl.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace DataTText {
// The template's generic XML form goes through the list's stream operators,
// which write and read nothing.
template <>
std::string format<std::vector<OrientedPoint3D>>(const std::vector<OrientedPoint3D>& points) {
  std::ostringstream out;
  out << points;
  return out.str();
}
template <>
void parse<std::vector<OrientedPoint3D>>(std::string_view text, std::vector<OrientedPoint3D>& points) {
  std::istringstream in{std::string(text)};
  in >> points;
}
}  // namespace DataTText

// Must stay below the specialisations above: one declared after its first use would be ill-formed.
template class DataT<std::vector<OrientedPoint3D>>;

DataT__OrientedPoint3DContainer::DataT__OrientedPoint3DContainer(const std::vector<OrientedPoint3D>& points)
    : DataT<std::vector<OrientedPoint3D>>(points) {}

DataT__OrientedPoint3DContainer::~DataT__OrientedPoint3DContainer() = default;

void DataT__OrientedPoint3DContainer::write(XMLSupport& xml) const {
  for (const OrientedPoint3D& point : value) {
    xml.addChild(OrientedPoint3D::getTypeName());
    xml.setAttribute("point", vector3ToString(point.point()));
    xml.setAttribute("normal", vector3ToString(point.normal()));
    // Closes the point's element, so that the next one becomes its sibling rather than its child.
    xml.leaveElement();
  }
}

void DataT__OrientedPoint3DContainer::read(XMLSupport& xml) {
  // With no children the method returns before leaveElement, which is reached only after the loop
  // has run.
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name != OrientedPoint3D::getTypeName()) continue;
    std::string point;
    std::string normal;
    // A missing attribute is read as empty text, and the point is still appended.
    if (!xml.getAttribute("point", point)) point.clear();
    if (!xml.getAttribute("normal", normal)) normal.clear();
    value.emplace_back(stringToVector3(point), stringToVector3(normal));
  }
  xml.leaveElement();
}

DataBase* DataT__OrientedPoint3DContainer::clone() const {
  auto* copy = new DataT__OrientedPoint3DContainer(value);
  // The constructor copies only the points; this qualified call copies the base part. The caller
  // owns the returned object.
  copy->DataBase::operator=(*this);
  return copy;
}

}  // namespace KRV
