// Pruning many items at once, and the copy of a selection of a history.
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

// The ids returned here select which entries a begin/end pair walks over. Frames and entity
// features are kept as container items, relations as internal items, so the wrapper type has to
// match the map that is walked.
int32_t frameItemId() { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }
int32_t entityItemId() { return TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>(); }
int32_t relationItemId() { return TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>(); }

}  // namespace

void SparseFrameHistory::eraseFramesWithoutRelations(bool eraseOrphans) {
  for (FramePosition f = framesBegin(frameItemId()); f != framesEnd(frameItemId());) {
    // The successor is taken before the erase, because eraseFrame may remove the entry that f
    // stands on and f could not be advanced afterwards. The end position is asked for again on
    // each pass, as the container shrinks during the loop.
    FramePosition next = std::next(f);
    if (f->second.relationMap->empty()) eraseFrame(f, eraseOrphans);
    f = next;
  }
}

void SparseFrameHistory::eraseEntityFeaturesWithoutRelations(const std::string& className, bool eraseOrphans) {
  for (EntityPosition e = entityFeaturesBegin(className); e != entityFeaturesEnd(className);) {
    EntityPosition next = std::next(e);
    if (e->second.relationMap->empty()) eraseEntityFeature(e, eraseOrphans);
    e = next;
  }
}

// Both passes pass false as the orphan flag. An item that goes here has an empty relation map, so
// its removal takes no link from the other side.
void SparseFrameHistory::eraseItemsWithoutRelations() {
  eraseFramesWithoutRelations(false);
  for (EntityPosition e = entityFeaturesBegin(entityItemId()); e != entityFeaturesEnd(entityItemId());) {
    EntityPosition next = std::next(e);
    if (e->second.relationMap->empty()) eraseEntityFeature(e, false);
    e = next;
  }
}

// Makes the same two passes as eraseItemsWithoutRelations, but through the unlink calls. The
// selection constructor uses it as its last step.
void SparseFrameHistory::unlinkItemsWithoutRelations() {
  for (FramePosition f = framesBegin(frameItemId()); f != framesEnd(frameItemId());) {
    FramePosition next = std::next(f);
    if (f->second.relationMap->empty()) unlinkFrame(f, false);
    f = next;
  }
  for (EntityPosition e = entityFeaturesBegin(entityItemId()); e != entityFeaturesEnd(entityItemId());) {
    EntityPosition next = std::next(e);
    if (e->second.relationMap->empty()) unlinkEntityFeature(e, false);
    e = next;
  }
}

void SparseFrameHistory::removeRejectedRelationFeatures() {
  FramePosition last;
  // Without a last frame nothing changes. Otherwise only the relations of that one frame are
  // looked at, and those of earlier frames stay whatever their state.
  if (!getLastFrame(last, 0)) return;
  SFHRelationMap& relations = *last->second.relationMap;
  const int32_t all = relationItemId();
  for (RelationPosition r = relations.begin(all); r != relations.end(all);) {
    RelationPosition next = std::next(r);
    // Masking out the bit of value 2 makes the states 1 and 3 match: 3 & ~2 is 1, while 2 gives 0
    // and 5 stays 5, so those relations are kept.
    if ((r->second.relationFeature->MatchingState & ~2) == 1) eraseRelationFeature(r, false);
    r = next;
  }
}

void SparseFrameHistory::removeNonKeyFrames(const std::string& entityClassName) {
  for (FramePosition f = framesBegin(frameItemId()); f != framesEnd(frameItemId());) {
    FramePosition next = std::next(f);
    if (!f->second.item->isKeyFrame()) eraseFrame(f, true);
    f = next;
  }
  FramePosition last;
  const bool hasLast = getLastFrame(last, 0);
  const int32_t currentId = getCurrentFrameID(0);
  FramePosition current = findFrame(frameItemId(), currentId);
  // The reference counts only if the last frame is also the one stored under the current frame ID.
  // If the two differ, or the frame was erased by the loop above, no feature without key status is
  // kept.
  const bool hasReference = hasLast && current != framesEnd(frameItemId()) && current == last;
  const int32_t all = relationItemId();
  for (EntityPosition e = entityFeaturesBegin(entityClassName); e != entityFeaturesEnd(entityClassName);) {
    EntityPosition next = std::next(e);
    if (!e->second.item->isKeyFeature()) {
      SFHRelationMap& relations = *e->second.relationMap;
      bool keep = false;
      // The test for an empty range must come first, since the end position of an empty map cannot
      // be stepped back. An entity feature's relation map is keyed by frame ID, so with currentId
      // 7 a last key of 7 keeps the feature and a last key of 5 lets it be erased.
      if (hasReference && relations.begin(all) != relations.end(all)) {
        RelationPosition lastLink = relations.end(all);
        --lastLink;
        keep = lastLink->first == currentId;
      }
      if (!keep) eraseEntityFeature(e, true);
    }
    e = next;
  }
}

void SparseFrameHistory::limitNbrFrames(int maxFrames) {
  // Zero or a negative limit means no limit. Otherwise frames go from the front until the count
  // fits: with 10 frames and a limit of 4, the first six are erased.
  if (maxFrames <= 0) return;
  while (frames.count(frameItemId()) > maxFrames) eraseFrame(framesBegin(frameItemId()), false);
}

SparseFrameHistory::SparseFrameHistory(const SFHSelection& selection, bool removeUnlinked) : frameIdOffset(0) {
  attributes.addGetter<bool>("lastIsKeyFrame", [this] { return getLastIsKeyFrame(); },
                             "whether the newest frame is a key frame");
  registerStoredAttributes();
  for (FramePosition f = selection.frameBegin; f != selection.frameEnd; ++f) {
    if (!selection.framePredicate(f->second.item)) continue;
    SFHContainerItem<SFHFrame> copy = f->second;
    // The copied item would otherwise carry the source's relation map, whose links hold positions
    // in the source history. An empty map lets the links be built anew below.
    copy.relationMap = std::make_shared<SFHRelationMap>();
    frames.insert(f.getTypeRecord(), f->first, copy);
  }
  // Without an entityPredicate the copy holds frames only, all with empty relation maps.
  if (selection.entityPredicate) {
    for (EntityPosition e = selection.entityBegin; e != selection.entityEnd; ++e) {
      SFHContainerItem<SFHEntityFeature> copy = e->second;
      copy.relationMap = std::make_shared<SFHRelationMap>();
      entityFeatures.insert(e.getTypeRecord(), e->first, copy);
    }
    const int32_t all = relationItemId();
    for (EntityPosition e = selection.entityBegin; e != selection.entityEnd; ++e) {
      const SFHRelationMap& source = *e->second.relationMap;
      EntityPosition entity = findEntityFeature(e.getTypeID(), e->first);
      if (entity == entityFeaturesEnd(e.getTypeID())) continue;
      for (auto r = source.begin(all); r != source.end(all); ++r) {
        const SFHInternalItem<SFHRelationFeature>& link = r->second;
        // A link is taken when at least one of the two relation predicates accepts it. Its frame
        // must also pass the frame predicate and be present in this history.
        if (!link.relationFeature || !(selection.relationA(link) || selection.relationB(link))) continue;
        if (!selection.framePredicate(link.framePosition->second.item)) continue;
        const int32_t frameClass = link.framePosition.getTypeID();
        FramePosition frame = findFrame(frameClass, link.framePosition->first);
        if (frame == framesEnd(frameClass)) continue;  // outside the selected frames
        // The new link takes over the relation feature but gets positions in this history's own
        // containers, so it does not refer to entries of the source.
        SFHInternalItem<SFHRelationFeature> item(link.relationFeature);
        item.framePosition = frame;
        item.entityPosition = entity;
        makeAssignment(*frame->second.relationMap, *entity->second.relationMap, frame->first, entity->first, item,
                       r.getTypeID());
      }
    }
  }
  // This has to follow the linking. Run earlier, it would find every relation map empty and unlink
  // all the items just copied.
  if (removeUnlinked) unlinkItemsWithoutRelations();
}

}  // namespace KRV
