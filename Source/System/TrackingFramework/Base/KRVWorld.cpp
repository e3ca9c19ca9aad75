/*
 * Stores tracked objects as data-set entries and answers questions about them by going through
 * those entries. Searching, counting, pose checks and printing share walk, which passes over
 * entries of other types. load opens a file and hands its World element to read, which creates
 * each object by element name, resolves cross references and stores the result under the element's
 * key.
 */
#include "TrackingFramework/Base/KRVWorld.h"

#include <iostream>
#include <mutex>

#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/Base/KRVCrossReference.h"
#include "TrackingFramework/Base/KRVObjectModel.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/Base/KRVWorld";

}  // namespace

World::World() {
  getAttributes().addGetter<bool>("AnyPoseValid", [this] { return anyPoseValid(); }, "");
}

World::~World() = default;

// Only the key and a shared pointer are carried across the unlocked stretch. The pointer keeps the
// object alive during the callback, and the key finds the position again, because other threads
// may have changed the entries and invalidated the iterator. The visitor runs without the lock
// taken here, so it can do its own lookups and locking.
template <typename Visit>
void World::walk(Visit visit) {
  boost::recursive_mutex& mutex = getEntriesMutex();
  std::unique_lock<boost::recursive_mutex> lock(mutex);
  for (auto it = begin(); it != end();) {
    const std::string key = it->first;
    std::shared_ptr<TrackedObject> object = std::dynamic_pointer_cast<TrackedObject>(it->second);
    lock.unlock();
    if (object && visit(key, object)) return;
    lock.lock();
    it = find(key);
    if (it != end()) ++it;
  }
}

bool World::anyPoseValid() {
  bool valid = false;
  walk([&](const std::string& key, const std::shared_ptr<TrackedObject>&) {
    const std::shared_ptr<ExtrinsicData> pose = get<ExtrinsicData>(key + ".ExtrinsicData");
    // Returning the result ends the walk at the first valid pose: with invalid, valid, invalid the
    // third object is not looked at and valid stays true.
    valid = pose && pose->isValid();
    return valid;
  });
  return valid;
}

void World::addTrackedObject(const std::shared_ptr<TrackedObject>& object) {
  if (object) add(object->getTrackedObjectID(), object);
}

std::shared_ptr<TrackedObject> World::getTrackedObject(const std::string& id) {
  std::shared_ptr<TrackedObject> found;
  walk([&](const std::string&, const std::shared_ptr<TrackedObject>& object) {
    // Compares the identifier and not the entry key, since addTrackedObject may have stored the
    // object under a different key. If several objects share an identifier, the first in key order
    // is returned.
    if (object->getTrackedObjectID() != id) return false;
    found = object;
    return true;
  });
  return found;
}

uint32_t World::getNumberOfTrackedObjects() {
  uint32_t count = 0;
  walk([&](const std::string&, const std::shared_ptr<TrackedObject>&) {
    ++count;
    return false;
  });
  return count;
}

void World::print() {
  walk([](const std::string&, const std::shared_ptr<TrackedObject>& object) {
    std::cout << "TrackedObjId: " << object->getTrackedObjectID() << std::endl;
    // Entries of the object are iterated directly here, so its own mutex is held until all its
    // models have printed.
    std::lock_guard<boost::recursive_mutex> lock(object->getEntriesMutex());
    for (const auto& [key, entry] : *object)
      if (auto* model = dynamic_cast<ObjectModel*>(entry.get())) model->print();
    return false;
  });
}

void World::write(XMLSupport& xml) const { DataSet::write(xml); }

void World::read(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    std::string key;
    xml.getAttribute("key", key);
    std::shared_ptr<TrackedObject> object;
    try {
      std::unique_ptr<Base> created = TypeFactory::create("DataBase", name);
      if (auto* asObject = dynamic_cast<TrackedObject*>(created.get())) {
        created.release();
        object.reset(asObject);
      }
    } catch (const std::exception&) {
    }
    if (!object) {
      KRV_LOG(LOG_WARNING, kSource, "World read : expected \"TrackedObject\" or \"INLINE\", got %s\n", name.c_str());
      // An unknown or failing element is logged and skipped; the remaining objects are still read.
      continue;
    }
    bool reused = false;
    object = CrossReference::resolve(xml, object, reused);
    if (!reused) object->read(xml);
    // Applied to reused objects as well, whose read was skipped, so that the identifier equals the
    // key under which the object is stored next.
    object->setTrackedObjectID(key);
    set(key, object);
  }
  xml.leaveElement();
}

bool World::load(const std::string& fileName) {
  try {
    XMLSupport xml;
    xml.openRead(fileName);
    // The expected element name comes from the type, and the file is closed whether or not the
    // element was found.
    if (!xml.enterChild(getType().getName()))
      KRV_LOG(LOG_ERROR, kSource, "World::load no World node found in file %s\n", fileName.c_str());
    else
      read(xml);
    xml.close();
    return true;
  } catch (const std::exception&) {
    KRV_LOG(LOG_ERROR, kSource, "World::load exception caught !!!!!");
    return false;
  }
}

}  // namespace KRV
