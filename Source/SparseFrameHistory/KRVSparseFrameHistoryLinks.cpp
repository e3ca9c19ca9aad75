// The links between frames and entity features, and taking items out.
#include <iostream>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

// Each link between a frame and an entity feature is stored twice, in the frame's relation map
// under the entity id and in the entity's relation map under the frame id, with one relation
// feature shared by both entries. Creating a link goes from a class name to type ids, then to a
// pooled or newly made object, and last to makeAssignment, which fills both maps. Removal runs the
// other way: it finds the twin entry, drops both sides and, when recycling, puts the object into a
// pool for later use. Changes to one side must be matched on the other, since the lookups here
// rely on the mirrored keys.
const char* const kSource = "Source/SparseFrameHistory/KRVSparseFrameHistory";

// The common id of the relation links: begin and end with it span a whole relation map, whichever
// class the links have.
int32_t relationItemId() { return TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>(); }

// Gives null both for a name the factory rejects with an exception and for an object that is not a
// relation feature.
std::shared_ptr<SFHRelationFeature> createRelationByName(const std::string& name) {
  std::unique_ptr<Base> object;
  try {
    object = TypeFactory::create("Undefined", name);
  } catch (const RuntimeException&) {
    return nullptr;
  }
  auto* typed = dynamic_cast<SFHRelationFeature*>(object.get());
  if (!typed) return nullptr;
  // Ownership is given up only after the cast succeeded; on the earlier return the unique_ptr
  // still deletes the object.
  object.release();
  return std::shared_ptr<SFHRelationFeature>(typed);
}

// Replaces the contents of an entry that stays in its map, so its key and positions pointing to it
// remain valid.
void overwrite(SFHInternalItem<SFHRelationFeature>& target, const SFHInternalItem<SFHRelationFeature>& item) {
  target.framePosition = item.framePosition;
  target.entityPosition = item.entityPosition;
  target.relationFeature = item.relationFeature;
}

}  // namespace

// Keeps the ids of the last class name, as links are often made in runs of one class. The result
// refers to the shared member, so a call with another name changes what an earlier reference
// shows.
const SparseFrameHistory::RelationNameIds& SparseFrameHistory::relationIds(const std::string& className) {
  // An item id of 0 means the name was not resolved; it is looked up again on the next call
  // instead of being kept as a result.
  if (relationNameIds_.name != className || relationNameIds_.itemId == 0) {
    relationNameIds_.name = className;
    relationNameIds_.itemId = TypeIDResolver::getInternalItemTypeID(className);
    relationNameIds_.pointerId = TypeIDResolver::getPointerTypeID(relationNameIds_.itemId);
    relationNameIds_.typeId = TypeIDResolver::getTypeID(className);
  }
  return relationNameIds_;
}

// On failure the returned item carries no relation feature, which callers have to test before
// linking it.
SFHInternalItem<SFHRelationFeature> SparseFrameHistory::newRelationFeature(const std::string& className) {
  const RelationNameIds& ids = relationIds(className);
  const int32_t classId = ids.itemId;
  const int32_t pointerId = ids.pointerId;
  const int32_t typeId = ids.typeId;
  if (typeId == 0 || classId == 0) {
    KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory::newRelationFeature(string): Called with a wrong typename.\n");
    return SFHInternalItem<SFHRelationFeature>();
  }
  // The pool is keyed by the pointer type id, not by the item id; the factory is asked only when
  // the pool yields nothing.
  std::shared_ptr<SFHRelationFeature> object = takeFromPool<SFHRelationFeature>(relationFeaturePool, pointerId);
  if (!object) object = createRelationByName(className);
  if (!object)
    KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory::newRelationFeature(string): Called with a wrong typename.\n");
  return SFHInternalItem<SFHRelationFeature>(object);
}

// Failure is reported through the end positions of both relation maps, with neither map changed.
SparseFrameHistory::LinkPositions SparseFrameHistory::createRelationFeature(FramePosition frame,
                                                                            EntityPosition entity,
                                                                            const std::string& className) {
  const int32_t classId = relationIds(className).itemId;
  SFHInternalItem<SFHRelationFeature> item;
  if (classId != 0) item = newRelationFeature(className);
  if (classId == 0 || !item.relationFeature) {
    KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory::createRelationFeature: Called with wrong featureType.\n");
    const int32_t base = relationItemId();
    return {frame->second.relationMap->end(base), entity->second.relationMap->end(base)};
  }
  return linkRelationFeature(std::move(item), frame, entity, classId);
}

// The item is taken by value: its two positions are filled in here, before makeAssignment stores
// it on both sides.
SparseFrameHistory::LinkPositions SparseFrameHistory::linkRelationFeature(SFHInternalItem<SFHRelationFeature> item,
                                                                          FramePosition frame,
                                                                          EntityPosition entity, int32_t classId) {
  item.framePosition = frame;
  item.entityPosition = entity;
  return makeAssignment(*frame->second.relationMap, *entity->second.relationMap, frame->first, entity->first, item,
                        classId);
}

// Stores one item on both sides, replacing what is already there. The insert results tell which
// side held the key before, and so which old features are to be recycled.
SparseFrameHistory::LinkPositions SparseFrameHistory::makeAssignment(SFHRelationMap& frameRelations,
                                                                     SFHRelationMap& entityRelations,
                                                                     int32_t frameId, int32_t entityId,
                                                                     const SFHInternalItem<SFHRelationFeature>& item,
                                                                     int32_t classId) {
  const TypeRecord* record = TypeIDResolver::ibegin(classId)->second;
  // The keys cross over: for frame 7 and entity 42 the frame's map gets key 42 and the entity's
  // map gets key 7.
  auto [onFrame, frameInserted] = frameRelations.insert(record, entityId, item);
  auto [onEntity, entityInserted] = entityRelations.insert(record, frameId, item);
  if (frameInserted && entityInserted) return {onFrame, onEntity};
  if (!frameInserted && !entityInserted) {
    // Both sides normally share one feature, which must be pooled once; pooled twice, it could be
    // handed out to two different links.
    if (onFrame->second.relationFeature == onEntity->second.relationFeature) {
      recycleRelation(classId, onFrame->second.relationFeature);
      std::cout << "SparseFrameHistory::makeAssignment(): existing image feature (" << frameId << "," << entityId
                << ") was overwritten" << std::endl;
    } else {
      std::cout << "SparseFrameHistory::makeAssignment(): existing image feature(s) are inconsistent!" << std::endl;
      recycleRelation(classId, onEntity->second.relationFeature);
      recycleRelation(classId, onFrame->second.relationFeature);
    }
  } else if (entityInserted) {
    // The frame side already had an entry while the entity side did not, so the old feature is
    // found on the frame side alone.
    std::cout << "SparseFrameHistory::createRelationFeature(): incomplete link of RelationFeature in frame!"
              << std::endl;
    recycleRelation(classId, onFrame->second.relationFeature);
  } else {
    recycleRelation(classId, onEntity->second.relationFeature);
  }
  // An insert that met an existing key left the old contents in place, so they are replaced here.
  // For a side inserted just now this writes the same values again.
  overwrite(onFrame->second, item);
  overwrite(onEntity->second, item);
  return {onFrame, onEntity};
}

// Unlinks one link given by its two sides; with `recycle` the relation
// feature is reset and pooled.
static void dropLink(SparseFrameHistory& history, SFHRelationMap& frameSide, SparseFrameHistory::RelationPosition f,
                     SFHRelationMap& entitySide, SparseFrameHistory::RelationPosition e, bool recycle,
                     void (SparseFrameHistory::*pool)(int32_t, const std::shared_ptr<SFHRelationFeature>&)) {
  // The class id and the feature are taken out first, because erasing the entries makes f and e
  // unusable.
  const int32_t classId = f.getTypeID();
  std::shared_ptr<SFHRelationFeature> feature = f->second.relationFeature;
  entitySide.erase(e);
  frameSide.erase(f);
  if (recycle && feature) {
    feature->reset();
    (history.*pool)(classId, feature);
  }
}

void SparseFrameHistory::eraseItem(FramePosition position, bool eraseOrphans, bool recycle) {
  // The item and the ids are copied out up front, as they are still needed after the entry at
  // position is gone.
  const SFHContainerItem<SFHFrame> item = position->second;
  const int32_t frameId = position->first;
  const int32_t pointerId = TypeIDResolver::getPointerTypeID(position.getTypeID());
  SFHRelationMap& relations = *item.relationMap;
  const int32_t all = relationItemId();
  for (RelationPosition r = relations.begin(all); r != relations.end(all);) {
    // The successor is fetched before r is erased, which would leave nothing to advance from.
    RelationPosition next = std::next(r);
    EntityPosition entity = r->second.entityPosition;
    SFHRelationMap& other = *entity->second.relationMap;
    RelationPosition twin = other.find(r.getTypeID(), frameId);
    // A lookup by type can also give an entry of another class in that type's range, so the exact
    // class is compared as well.
    if (twin != other.end(r.getTypeID()) && twin.getTypeID() == r.getTypeID()) {
      dropLink(*this, relations, r, other, twin, recycle, &SparseFrameHistory::recycleRelation);
    } else {
      relations.erase(r);
    }
    // The entity has no links left, so the nested call has nothing to walk and cannot disturb this
    // loop or go any deeper.
    if (eraseOrphans && other.empty()) eraseItem(entity, false, recycle);
    r = next;
  }
  frames.erase(position);
  if (recycle) {
    // The object is reset before it enters the pool, so that a later user does not receive the old
    // frame's contents.
    item.item->reset();
    framePool[pointerId].push_back(item.item);
  }
}

// Mirrors the frame version: here the twin sits in the frame's map under the entity id.
void SparseFrameHistory::eraseItem(EntityPosition position, bool eraseOrphans, bool recycle) {
  const SFHContainerItem<SFHEntityFeature> item = position->second;
  const int32_t entityId = position->first;
  const int32_t pointerId = TypeIDResolver::getPointerTypeID(position.getTypeID());
  SFHRelationMap& relations = *item.relationMap;
  const int32_t all = relationItemId();
  for (RelationPosition r = relations.begin(all); r != relations.end(all);) {
    RelationPosition next = std::next(r);
    FramePosition frame = r->second.framePosition;
    SFHRelationMap& other = *frame->second.relationMap;
    RelationPosition twin = other.find(r.getTypeID(), entityId);
    if (twin != other.end(r.getTypeID()) && twin.getTypeID() == r.getTypeID()) {
      // dropLink expects the frame side first, so the twin precedes the entry being walked.
      dropLink(*this, other, twin, relations, r, recycle, &SparseFrameHistory::recycleRelation);
    } else {
      relations.erase(r);
    }
    if (eraseOrphans && other.empty()) eraseItem(frame, false, recycle);
    r = next;
  }
  entityFeatures.erase(position);
  if (recycle) {
    item.item->reset();
    entityFeaturePool[pointerId].push_back(item.item);
  }
}

bool SparseFrameHistory::eraseFrame(FramePosition position, bool eraseOrphans) {
  eraseItem(position, eraseOrphans, true);
  return true;
}

// Without recycling the frame is neither reset nor pooled, so whoever still holds it keeps its
// contents.
bool SparseFrameHistory::unlinkFrame(FramePosition position, bool eraseOrphans) {
  eraseItem(position, eraseOrphans, false);
  return true;
}

bool SparseFrameHistory::eraseEntityFeature(EntityPosition position, bool eraseOrphans) {
  eraseItem(position, eraseOrphans, true);
  return true;
}

bool SparseFrameHistory::unlinkEntityFeature(EntityPosition position, bool eraseOrphans) {
  eraseItem(position, eraseOrphans, false);
  return true;
}

// Takes a position from either side of the link and works out which side it is from its key.
// Returns false, with nothing changed, only when the key fits neither id.
bool SparseFrameHistory::eraseLink(RelationPosition position, bool eraseOrphans, bool recycle) {
  // The copy keeps the feature and both positions available after the entry itself has been
  // erased.
  const SFHInternalItem<SFHRelationFeature> item = position->second;
  const int32_t classId = position.getTypeID();
  FramePosition frame = item.framePosition;
  EntityPosition entity = item.entityPosition;
  const int32_t f = frame->first;
  const int32_t e = entity->first;
  SFHRelationMap& frameSide = *frame->second.relationMap;
  SFHRelationMap& entitySide = *entity->second.relationMap;
  RelationPosition onFrame;
  RelationPosition onEntity;
  const int32_t key = position->first;
  // With frame 7 and entity 42, key 7 means the entity's map and key 42 the frame's map. If both
  // ids are 7, the key cannot tell the sides apart, so both entries are looked up anew.
  if (f == e || (key != f && key != e)) {
    if (f != e) {
      std::cout << (recycle ? "SparseFrameHistory::eraseRelationFeature(): inconsistency with IDs detected. No "
                              "feature erased"
                            : "SparseFrameHistory::unlinkRelationFeature(): inconsistency with IDs detected. Set "
                              "Breakpoint here!")
                << std::endl;
      return false;
    }
    onFrame = frameSide.find(classId, e);
    onEntity = entitySide.find(classId, f);
  } else if (key == f) {
    onEntity = position;
    onFrame = frameSide.find(classId, e);
  } else {
    onFrame = position;
    onEntity = entitySide.find(classId, f);
  }
  const bool frameFound = onFrame != frameSide.end(classId) && onFrame.getTypeID() == classId;
  const bool entityFound = onEntity != entitySide.end(classId) && onEntity.getTypeID() == classId;
  if (frameFound && entityFound) {
    dropLink(*this, frameSide, onFrame, entitySide, onEntity, recycle, &SparseFrameHistory::recycleRelation);
  } else {
    // With only one side present, that entry is erased alone and the feature is recycled from the
    // copy taken at the start.
    if (frameFound) frameSide.erase(onFrame);
    if (entityFound) entitySide.erase(onEntity);
    if (recycle && item.relationFeature) {
      item.relationFeature->reset();
      recycleRelation(classId, item.relationFeature);
    }
  }
  if (eraseOrphans) {
    // An empty relation map means the item has lost its last link; erasing the frame then leaves
    // the entity's side untouched for the next test.
    if (frameSide.empty()) eraseItem(frame, false, recycle);
    if (entitySide.empty()) eraseItem(entity, false, recycle);
  }
  return true;
}

bool SparseFrameHistory::eraseRelationFeature(RelationPosition position, bool eraseOrphans) {
  return eraseLink(position, eraseOrphans, true);
}

bool SparseFrameHistory::unlinkRelationFeature(RelationPosition position, bool eraseOrphans) {
  return eraseLink(position, eraseOrphans, false);
}

// Returns the new position and true, or false with the unchanged position if a twin is missing, or
// with the position already holding the id if n is taken. Passing the present id counts as taken.
std::pair<SparseFrameHistory::FramePosition, bool> SparseFrameHistory::changeFrameID(FramePosition position,
                                                                                     int32_t n) {
  const int32_t oldId = position->first;
  SFHRelationMap& relations = *position->second.relationMap;
  const int32_t all = relationItemId();
  // Every link needs its entity-side twin before anything moves.
  for (RelationPosition r = relations.begin(all); r != relations.end(all); ++r) {
    SFHRelationMap& other = *r->second.entityPosition->second.relationMap;
    RelationPosition twin = other.find(r.getTypeID(), oldId);
    if (twin == other.end(r.getTypeID()) || twin.getTypeID() != r.getTypeID()) {
      std::cout << "SparseFrameHistory::changeFrameID -> FATAL: RelFeat not found in EFeature-Map!" << std::endl;
      return {position, false};
    }
  }
  // For a while the frame is listed under both ids; the old entry goes last, since position and
  // relations are used until then.
  auto [moved, inserted] = frames.insert(position.getTypeRecord(), n, position->second);
  if (!inserted) {
    std::cout << "Change of Frame ID failed. Frame with given ID already exists!" << std::endl;
    return {moved, false};
  }
  for (RelationPosition r = relations.begin(all); r != relations.end(all); ++r) {
    r->second.framePosition = moved;
    SFHRelationMap& other = *r->second.entityPosition->second.relationMap;
    RelationPosition twin = other.find(r.getTypeID(), oldId);
    // A key cannot be changed in place, so the entry is copied, erased and inserted again.
    // Changing frame 7 to 9 moves the entity's entry from key 7 to 9, while the frame's own
    // entries keep their entity ids as keys.
    SFHInternalItem<SFHRelationFeature> copy = twin->second;
    copy.framePosition = moved;
    other.erase(twin);
    other.insert(r.getTypeRecord(), n, copy);
  }
  frames.erase(position);
  return {moved, true};
}

}  // namespace KRV
