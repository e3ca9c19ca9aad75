#include "TrackingFramework/Base/KRVObjectModel.h"

#include <iostream>
#include <string>

#include "FileIO/KRVXMLSupport.h"

namespace KRV {

ObjectModel::ObjectModel() = default;
ObjectModel::~ObjectModel() = default;

void ObjectModel::print() { std::cout << "ObjectModel::print: virtual function not implemented!!!" << std::endl; }

std::ostream& operator<<(std::ostream& out, const ObjectModel&) {
  return out << "ObjectModel :: how do I know what type of ObjectModel I am ?" << std::endl;
}

Match::~Match() = default;

void Match::write(XMLSupport& xml) const {
  if (!first || !second) return;
  for (const DataBase* object : {first, second}) {
    xml.addChild(object->getType().getName());
    object->write(xml);
    xml.leaveElement();
  }
}

void Match::read(XMLSupport& xml) {
  if (!first || !second || !xml.hasChildren()) return;
  std::string name;
  if (xml.nextElement(name)) {
    // Position decides and the name only confirms: when both objects have one type, the first
    // element still goes to first. An element whose name does not fit is passed over.
    if (name == first->getType().getName()) first->read(xml);
    if (xml.nextElement(name) && name == second->getType().getName()) second->read(xml);
  }
  xml.leaveElement();
}

}  // namespace KRV
