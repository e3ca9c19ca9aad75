/*
 * Lets elements of one XML document share an object: the caller passes in a freshly created object
 * and gets back either that one or the one recorded earlier under the same id. The records are
 * kept through the XMLSupport, so sharing works only among elements read with the same one.
 */
#include "TrackingFramework/Base/KRVCrossReference.h"

#include <iostream>
#include <string>

#include "DataBases/KRVNumberText.h"
#include "TrackingFramework/Base/KRVObjectModel.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"

namespace KRV::CrossReference {

template <typename T>
std::shared_ptr<T> resolve(XMLSupport& xml, std::shared_ptr<T> created, bool& reused) {
  reused = false;
  std::string text;
  unsigned long long id = 0;
  if (!xml.getAttribute("CrossRefID", text) || NumberText::parseUnsigned(text, id) == 0) return created;
  const std::shared_ptr<T> recorded = std::dynamic_pointer_cast<T>(xml.findObject(id));
  if (!recorded) {
    xml.registerObject(id, created);
    return created;
  }
  // Only the same type name counts as a match; another class derived from T is not reused, and the
  // earlier record stays in place.
  if (recorded->getType().getName() == created->getType().getName()) {
    std::cout << "DataSet::read(): cross-referenced found!" << std::endl;
    reused = true;
    return recorded;
  }
  std::cout << "DataSet::read(): cross-referenced object type does not match" << std::endl;
  return created;
}

// The template is defined in this source file, so each T used elsewhere needs an instantiation
// here or the program does not link.
template std::shared_ptr<ObjectModel> resolve<ObjectModel>(XMLSupport&, std::shared_ptr<ObjectModel>, bool&);
template std::shared_ptr<TrackedObject> resolve<TrackedObject>(XMLSupport&, std::shared_ptr<TrackedObject>, bool&);

}  // namespace KRV::CrossReference
