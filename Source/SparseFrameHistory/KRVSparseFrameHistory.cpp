/*
 * Derives frame ids from the application's frame counter, finds frames and entity features in two
 * multi-type maps, and passes their objects between these maps and per-class pools. Lookups take
 * either a class name, which is first extended to the container-item form, or the id of that form.
 * Creation by name tries the map, then the pool, then the type factory. Clearing runs the other
 * way: it resets the objects and files them in the pools, where they stay until they are reused or
 * the pools are emptied.
 */
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

#include <iostream>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"

namespace KRV {

namespace {

const char* const kSource = "Source/SparseFrameHistory/KRVSparseFrameHistory";

// Unsigned, so that the id arithmetic built on it wraps around instead of overflowing. An
// application object must exist, also while a history is being constructed.
uint32_t frameCounter() { return static_cast<uint32_t>(AbstractApplication::the()->getFrameCount()); }

// The container-item and internal-item forms of the base classes; walking the range of such an id
// also visits the items of derived classes.
int32_t frameItemId() { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }
int32_t entityItemId() { return TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>(); }
int32_t relationItemId() { return TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>(); }

}  // namespace

// With the initial single camera, a history made at counter 250 gets offset -250, so that step's
// frame has id 250 * 1 + 0 - 250 = 0.
SparseFrameHistory::SparseFrameHistory() : frameIdOffset(static_cast<int32_t>(0u - frameCounter())) {
  registerAttributes();
}

SparseFrameHistory::~SparseFrameHistory() = default;

void SparseFrameHistory::registerAttributes() {
  attributes.addGetter<bool>("lastIsKeyFrame", [this] { return getLastIsKeyFrame(); },
                             "whether the newest frame is a key frame");
  attributes.addGetter<int>("nbFrames", [this] { return getNbrFrames(); }, "number of frames");
  registerStoredAttributes();
  // Goes through setNbrCameras rather than the member's address, so that a change made by
  // attribute gives the same warning.
  attributes.addFunctionAttribute<unsigned int>(
      "nCameras", [this] { return static_cast<unsigned int>(getNbrCameras()); },
      [this](unsigned int n) { setNbrCameras(n); }, "Number of cameras in the SFH.");
}

void SparseFrameHistory::registerStoredAttributes() {
  // The attributes receive the addresses of members, so the history has to stay in place while
  // they are in use; it cannot be copied.
  attributes.addPointerAttribute<std::string>("writeEntityFeatureTypes", &writeEntityFeatureTypes,
                                              "entity feature classes (';'-separated) that are written");
  attributes.addPointerAttribute<std::string>("writeRelationFeatureTypes", &writeRelationFeatureTypes,
                                              "relation feature classes (';'-separated) that are written");
  attributes.addPointerAttribute<std::string>("writeFrameTypes", &writeFrameTypes,
                                              "frame classes (';'-separated) that are written");
  attributes.addPointerAttribute<bool>("inWorldCS", &inWorldCS, "geometry held in the world coordinate system");
}

// --- frame ids ---------------------------------------------------------------

int32_t SparseFrameHistory::getFrameCounter() const { return static_cast<int32_t>(frameCounter()); }

int32_t SparseFrameHistory::getCurrentFrameID(uint32_t camera) const {
  return getFrameID(static_cast<int32_t>(frameCounter()), camera);
}

int32_t SparseFrameHistory::getFrameID(int32_t counter, uint32_t camera) const {
  // With 2 cameras and offset -4, counter 10 and camera 1 give 10 * 2 + 1 - 4 = 17.
  return static_cast<int32_t>(static_cast<uint32_t>(counter) * nCameras + camera +
                              static_cast<uint32_t>(frameIdOffset));
}

bool SparseFrameHistory::isFrameOfCamera(int32_t frameId, uint32_t camera) const {
  // Without cameras no frame can match, and the remainder below would divide by zero.
  if (nCameras == 0) return false;
  // Takes the offset off again, so the remainder is the camera: for id 17, offset -4 and 2
  // cameras, (17 + 4) % 2 = 1. A camera number of nCameras or more never matches.
  return (static_cast<uint32_t>(frameId) - static_cast<uint32_t>(frameIdOffset)) % nCameras == camera;
}

void SparseFrameHistory::setNbrCameras(uint32_t n) {
  // The new count is stored in spite of the warning, and existing frames keep their ids. At
  // counter 5 with offset 0, camera 0 has id 5 with one camera but id 10 with two.
  if (!frames.empty())
    KRV_LOG(LOG_WARNING, kSource,
            "SparseFrameHistory::setNbrCameras,  it is dangerous to change the number of cameras in the SFH when "
            "frames already exist in it because it can make the indexation inconsistent.");
  nCameras = n;
}

// --- lookup --------------------------------------------------------------------

SparseFrameHistory::FramePosition SparseFrameHistory::findFrame(int32_t classId, int32_t id) {
  return frames.find(classId, id);
}
SparseFrameHistory::EntityPosition SparseFrameHistory::findEntityFeature(int32_t classId, int32_t id) {
  return entityFeatures.find(classId, id);
}
SparseFrameHistory::FramePosition SparseFrameHistory::framesBegin(const std::string& className) {
  // The maps file items under their container-item form, hence the suffix on a plain class name.
  // The overloads taking an id expect the id of that form already.
  return frames.begin(className + TypeIDResolver::getContainerItemSuffix());
}
SparseFrameHistory::FramePosition SparseFrameHistory::framesBegin(int32_t classId) { return frames.begin(classId); }
SparseFrameHistory::FramePosition SparseFrameHistory::framesEnd(const std::string& className) {
  return frames.end(className + TypeIDResolver::getContainerItemSuffix());
}
SparseFrameHistory::FramePosition SparseFrameHistory::framesEnd(int32_t classId) { return frames.end(classId); }
SparseFrameHistory::ConstFramePosition SparseFrameHistory::framesBegin(const std::string& className) const {
  return frames.begin(className + TypeIDResolver::getContainerItemSuffix());
}
SparseFrameHistory::ConstFramePosition SparseFrameHistory::framesBegin(int32_t classId) const {
  return frames.begin(classId);
}
SparseFrameHistory::ConstFramePosition SparseFrameHistory::framesEnd(const std::string& className) const {
  return frames.end(className + TypeIDResolver::getContainerItemSuffix());
}
SparseFrameHistory::ConstFramePosition SparseFrameHistory::framesEnd(int32_t classId) const {
  return frames.end(classId);
}
SparseFrameHistory::EntityPosition SparseFrameHistory::entityFeaturesBegin(const std::string& className) {
  return entityFeatures.begin(className + TypeIDResolver::getContainerItemSuffix());
}
SparseFrameHistory::EntityPosition SparseFrameHistory::entityFeaturesBegin(int32_t classId) {
  return entityFeatures.begin(classId);
}
SparseFrameHistory::EntityPosition SparseFrameHistory::entityFeaturesEnd(const std::string& className) {
  return entityFeatures.end(className + TypeIDResolver::getContainerItemSuffix());
}
SparseFrameHistory::EntityPosition SparseFrameHistory::entityFeaturesEnd(int32_t classId) {
  return entityFeatures.end(classId);
}
SparseFrameHistory::ConstEntityPosition SparseFrameHistory::entityFeaturesBegin(int32_t classId) const {
  return entityFeatures.begin(classId);
}
SparseFrameHistory::ConstEntityPosition SparseFrameHistory::entityFeaturesEnd(int32_t classId) const {
  return entityFeatures.end(classId);
}

bool SparseFrameHistory::getCurrentFrame(FramePosition& position, uint32_t camera) {
  const int32_t classId = frameItemId();
  position = findFrame(classId, getCurrentFrameID(camera));
  return position != framesEnd(classId);
}

bool SparseFrameHistory::getLastFrame(FramePosition& position, uint32_t camera) {
  // Here the position is left untouched, while a search that finds no frame of the camera sets it
  // to the start of the range. Callers must therefore test the result before using it.
  if (frames.empty()) return false;
  const int32_t classId = frameItemId();
  const FramePosition first = framesBegin(classId);
  FramePosition it = framesEnd(classId);
  while (it != first) {
    // The end position holds no item, so the step back comes before the first access.
    --it;
    if (isFrameOfCamera(it->second.item->getFrameId(), camera)) {
      position = it;
      return true;
    }
  }
  position = first;
  return false;
}

bool SparseFrameHistory::getLastIsKeyFrame() const {
  const int32_t classId = frameItemId();
  const ConstFramePosition first = framesBegin(classId);
  ConstFramePosition last = framesEnd(classId);
  // Stepping back from the end of an empty range would be invalid. The newest frame counts here
  // whichever camera it belongs to.
  if (first == last) return false;
  --last;
  return last->second.item->isKeyFrame();
}

int SparseFrameHistory::getNbrFrames() const { return static_cast<int>(frames.size()); }

SFHFrameMap::BucketMap::iterator SparseFrameHistory::frameBucketsBegin() {
  // lower_bound also gives a usable position when no bucket has exactly this id: it answers the
  // next one.
  return frames.getBuckets().lower_bound(TypeIDResolver::ibegin(frameItemId())->first);
}
SFHFrameMap::BucketMap::iterator SparseFrameHistory::frameBucketsEnd() {
  return frames.getBuckets().lower_bound(TypeIDResolver::iend(frameItemId())->first);
}
// Two of the map's buckets do not stand for item classes and are left out of the count.
std::size_t SparseFrameHistory::getNbrFrameTypes() const { return frames.getBuckets().size() - 2; }
SFHEntityFeatureMap::BucketMap::iterator SparseFrameHistory::entityFeatureBucketsBegin() {
  return entityFeatures.getBuckets().lower_bound(TypeIDResolver::ibegin(entityItemId())->first);
}
SFHEntityFeatureMap::BucketMap::iterator SparseFrameHistory::entityFeatureBucketsEnd() {
  return entityFeatures.getBuckets().lower_bound(TypeIDResolver::iend(entityItemId())->first);
}
std::size_t SparseFrameHistory::getNbrEntityFeatureTypes() const { return entityFeatures.getBuckets().size() - 2; }

// --- creation, clearing, pools ---------------------------------------------------

SparseFrameHistory::FramePosition SparseFrameHistory::insertFrame(int32_t classId, int32_t id,
                                                                  const SFHContainerItem<SFHFrame>& item) {
  // Only the position is passed on, not whether the item was inserted. Callers that must know if
  // an id is taken look it up first, as createEntityFeature does.
  return frames.insert(TypeIDResolver::ibegin(classId)->second, id, item).first;
}

SparseFrameHistory::EntityPosition SparseFrameHistory::insertEntityFeature(
    int32_t classId, int32_t id, const SFHContainerItem<SFHEntityFeature>& item) {
  return entityFeatures.insert(TypeIDResolver::ibegin(classId)->second, id, item).first;
}

namespace {

// A new object of the class named, in the category "Undefined"; nothing
// when the factory does not know the name or makes another kind of object.
template <typename T>
std::shared_ptr<T> createByName(const std::string& name) {
  std::unique_ptr<Base> object;
  try {
    object = TypeFactory::create("Undefined", name);
  } catch (const RuntimeException&) {
    return nullptr;
  }
  // A null object also ends here, as the cast of a null pointer is null.
  T* typed = dynamic_cast<T*>(object.get());
  if (!typed) return nullptr;
  // Ownership is given up only after the cast has succeeded; until then the unique_ptr deletes an
  // object of the wrong kind.
  object.release();
  return std::shared_ptr<T>(typed);
}

}  // namespace

SparseFrameHistory::EntityPosition SparseFrameHistory::createEntityFeature(int32_t id, const std::string& className) {
  // Three ids of one class: the plain one shows that the name is known, the container-item one is
  // the key in the map and the pointer one the key in the pool.
  const int32_t typeId = TypeIDResolver::getTypeID(className);
  const int32_t classId = TypeIDResolver::getContainerItemTypeID(className);
  const int32_t pointerId = TypeIDResolver::getPointerTypeID(classId);
  if (typeId == 0 || classId == 0) {
    KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory::createEntityFeature(int, string): Called with a wrong typename.\n");
    return entityFeaturesEnd(entityItemId());
  }
  EntityPosition found = findEntityFeature(classId, id);
  if (found != entityFeaturesEnd(classId)) {
    std::cout << "SparseFrameHistory:: overwriting EntityFeature with id=" << id << std::endl;
    // The existing object is reset and used again. This function leaves its relation map as it is.
    found->second.item->reset();
    return found;
  }
  std::shared_ptr<SFHEntityFeature> object = takeFromPool<SFHEntityFeature>(entityFeaturePool, pointerId);
  if (!object) object = createByName<SFHEntityFeature>(className);
  // Reached by a name that is registered but whose object cannot be made or is no entity feature.
  if (!object) {
    KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory::createEntityFeature(int, string): Called with a wrong typename.\n");
    return entityFeaturesEnd(entityItemId());
  }
  // Set on new and pooled objects alike before insertion, so that the feature and its map key
  // agree.
  object->setFeatureId(id);
  return insertEntityFeature(classId, id, SFHContainerItem<SFHEntityFeature>(object));
}

// Does not reset the feature; the caller does that first. The pool key is the pointer form of the
// class, the same one under which createRelationFeature looks for a used object.
void SparseFrameHistory::recycleRelation(int32_t classId, const std::shared_ptr<SFHRelationFeature>& feature) {
  if (!feature) return;
  relationFeaturePool[TypeIDResolver::getPointerTypeID(classId)].push_back(feature);
}

// Empties the maps but changes neither the frame id offset nor the number of cameras, so later ids
// continue the same numbering.
void SparseFrameHistory::clear() {
  const int32_t relationClass = relationItemId();
  for (FramePosition f = framesBegin(frameItemId()), end = framesEnd(frameItemId()); f != end; ++f) {
    SFHRelationMap& relations = *f->second.relationMap;
    for (RelationPosition r = relations.begin(relationClass), rend = relations.end(relationClass); r != rend; ++r) {
      if (!r->second.relationFeature) continue;
      r->second.relationFeature->reset();
      // Filed under the item's own class, not the base class used for the walk, so that a later
      // request for that class finds it.
      recycleRelation(r.getTypeID(), r->second.relationFeature);
    }
    relations.clear();
    f->second.item->reset();
    framePool[TypeIDResolver::getPointerTypeID(f.getTypeID())].push_back(f->second.item);
  }
  for (EntityPosition e = entityFeaturesBegin(entityItemId()), end = entityFeaturesEnd(entityItemId()); e != end;
       ++e) {
    // These relations are the same objects the frames' maps held, so they are only dropped here.
    // Recycling them again would put each into the pool twice, and two later links could then
    // share one object.
    e->second.relationMap->clear();
    e->second.item->reset();
    entityFeaturePool[TypeIDResolver::getPointerTypeID(e.getTypeID())].push_back(e->second.item);
  }
  // Comes last because the loops above walk these maps. The pools hold their own shared pointers
  // by now, so the objects survive.
  frames.clear();
  entityFeatures.clear();
}

// Gives up only the pools' share of the objects; one that is still held elsewhere lives on. The
// next creations have to make new objects.
void SparseFrameHistory::clearPools() {
  framePool.clear();
  entityFeaturePool.clear();
  relationFeaturePool.clear();
}

}  // namespace KRV
