#pragma once

// The sparse frame history: the frames of a run of camera frames, the
// entities observed in them and the relation features (measurements) that
// tie one entity feature to one frame. Frames and entity features live in
// two multi-type maps; every relation feature sits in exactly two relation
// maps, its frame's (under the entity feature's id) and its entity
// feature's (under the frame's id). Objects taken out by the erase
// operations are reset and wait in per-class pools for the create
// operations; the unlink operations only drop them.
//
// Frame ids follow the application's frame counter K: the frame of camera
// c in the current step has id K x nCameras + c + offset, the offset making
// the step in which the history was made frame 0 of camera 0.
//
// The history has no lock of its own: writers hold its DataBase write lock
// for a whole change.

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"
#include "SparseFrameHistory/KRVSFHEntityFeature.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHRelationFeature.h"
#include "TrackingFramework/Base/KRVObjectModel.h"

namespace KRV {

struct SFHSelection;

class KW_EXPORT SparseFrameHistory : public ObjectModel {
 public:
  using FramePosition = SFHFrameMap::iterator;
  using ConstFramePosition = SFHFrameMap::const_iterator;
  using EntityPosition = SFHEntityFeatureMap::iterator;
  using ConstEntityPosition = SFHEntityFeatureMap::const_iterator;
  using RelationPosition = SFHRelationMap::iterator;
  using LinkPositions = std::pair<RelationPosition, RelationPosition>;
  template <typename T>
  using Pool = std::map<int32_t, std::vector<std::shared_ptr<T>>>;

  SparseFrameHistory();
  /// A new history holding the selected frames and entity features of
  /// another (the same objects) and the relation features of the selected
  /// entity features that pass the selection, linked anew; with
  /// `removeUnlinked`, frames and features left without links are dropped.
  /// The frame-id offset is 0.
  SparseFrameHistory(const SFHSelection& selection, bool removeUnlinked);
  ~SparseFrameHistory() override;
  SparseFrameHistory(const SparseFrameHistory&) = delete;
  SparseFrameHistory& operator=(const SparseFrameHistory&) = delete;

  static std::string getClassName() { return "SparseFrameHistory"; }

  /// The binary record; a failed read throws BinarySerializerError and
  /// leaves the history as it was.
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  /// The XML record; attached images go to PNG files under "working-dir:".
  /// Reading skips unusable elements with warnings and keeps the rest.
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;

  // --- frame ids and cameras ---
  int32_t getFrameCounter() const;
  int32_t getCurrentFrameID(uint32_t camera) const;
  int32_t getFrameID(int32_t counter, uint32_t camera) const;
  bool isFrameOfCamera(int32_t frameId, uint32_t camera) const;
  uint32_t getNbrCameras() const { return nCameras; }
  /// Warns when frames exist: earlier and later ids would not agree.
  void setNbrCameras(uint32_t n);
  bool isInWorldCS() const { return inWorldCS; }
  void setInWorldCS(bool value) { inWorldCS = value; }
  int32_t getFrameIDOffset() const { return frameIdOffset; }
  void setFrameIDOffset(int32_t offset) { frameIdOffset = offset; }

  // --- lookup ---
  virtual FramePosition findFrame(int32_t classId, int32_t id);
  virtual EntityPosition findEntityFeature(int32_t classId, int32_t id);
  virtual FramePosition framesBegin(const std::string& className);
  virtual FramePosition framesBegin(int32_t classId);
  virtual FramePosition framesEnd(const std::string& className);
  virtual FramePosition framesEnd(int32_t classId);
  ConstFramePosition framesBegin(const std::string& className) const;
  ConstFramePosition framesBegin(int32_t classId) const;
  ConstFramePosition framesEnd(const std::string& className) const;
  ConstFramePosition framesEnd(int32_t classId) const;
  virtual EntityPosition entityFeaturesBegin(const std::string& className);
  virtual EntityPosition entityFeaturesBegin(int32_t classId);
  virtual EntityPosition entityFeaturesEnd(const std::string& className);
  virtual EntityPosition entityFeaturesEnd(int32_t classId);
  ConstEntityPosition entityFeaturesBegin(int32_t classId) const;
  ConstEntityPosition entityFeaturesEnd(int32_t classId) const;

  /// The frame with the current id of `camera`; false (position at the
  /// range's end) when there is none.
  bool getCurrentFrame(FramePosition& position, uint32_t camera);
  /// The frame of `camera` with the greatest id; false when there is none.
  bool getLastFrame(FramePosition& position, uint32_t camera);
  bool getLastIsKeyFrame() const;
  int getNbrFrames() const;

  // Bucket helpers: first bucket at or after the SFHFrame (SFHEntityFeature)
  // container-item form's begin, first at or after its end, and the number
  // of item classes held.
  SFHFrameMap::BucketMap::iterator frameBucketsBegin();
  SFHFrameMap::BucketMap::iterator frameBucketsEnd();
  std::size_t getNbrFrameTypes() const;
  SFHEntityFeatureMap::BucketMap::iterator entityFeatureBucketsBegin();
  SFHEntityFeatureMap::BucketMap::iterator entityFeatureBucketsEnd();
  std::size_t getNbrEntityFeatureTypes() const;

  // --- creation, clearing and pools ---
  virtual FramePosition insertFrame(int32_t classId, int32_t id, const SFHContainerItem<SFHFrame>& item);
  virtual EntityPosition insertEntityFeature(int32_t classId, int32_t id,
                                             const SFHContainerItem<SFHEntityFeature>& item);
  template <typename F>
  FramePosition createFrame(int32_t id);
  template <typename E>
  EntityPosition createEntityFeature(int32_t id);
  /// By class name; an unknown name, or one that is no entity feature class,
  /// creates nothing and answers the end of the SFHEntityFeature range.
  EntityPosition createEntityFeature(int32_t id, const std::string& className);
  /// Every item leaves the maps into the pools.
  virtual void clear();
  void clearPools();

  // --- links and removal ---
  /// A recycled or new relation feature of the class, without positions.
  SFHInternalItem<SFHRelationFeature> newRelationFeature(const std::string& className);
  LinkPositions createRelationFeature(FramePosition frame, EntityPosition entity, const std::string& className);
  template <typename R>
  LinkPositions createRelationFeature(FramePosition frame, EntityPosition entity);
  LinkPositions linkRelationFeature(SFHInternalItem<SFHRelationFeature> item, FramePosition frame,
                                    EntityPosition entity, int32_t classId);
  LinkPositions makeAssignment(SFHRelationMap& frameRelations, SFHRelationMap& entityRelations, int32_t frameId,
                               int32_t entityId, const SFHInternalItem<SFHRelationFeature>& item, int32_t classId);
  virtual bool eraseFrame(FramePosition position, bool eraseOrphans);
  virtual bool unlinkFrame(FramePosition position, bool eraseOrphans);
  virtual bool eraseEntityFeature(EntityPosition position, bool eraseOrphans);
  virtual bool unlinkEntityFeature(EntityPosition position, bool eraseOrphans);
  bool eraseRelationFeature(RelationPosition position, bool eraseOrphans);
  bool unlinkRelationFeature(RelationPosition position, bool eraseOrphans);
  /// Moves the frame with all its links to id n; (existing position, false)
  /// when n is taken, (old position, false) when a link has no entity-side
  /// twin (nothing changed then).
  std::pair<FramePosition, bool> changeFrameID(FramePosition position, int32_t n);

  // --- pruning ---
  void eraseFramesWithoutRelations(bool eraseOrphans);
  void eraseEntityFeaturesWithoutRelations(const std::string& className, bool eraseOrphans);
  void eraseItemsWithoutRelations();
  void unlinkItemsWithoutRelations();
  /// Erases the links of the last frame of camera 0 whose matching state is
  /// 1 or 3; nothing without such a frame.
  void removeRejectedRelationFeatures();
  /// Erases the non-key frames, then the non-key entity features of the
  /// class whose last link is not to the current frame of camera 0.
  void removeNonKeyFrames(const std::string& entityClassName);
  /// Erases the lowest frames until at most maxFrames remain (maxFrames > 0).
  void limitNbrFrames(int maxFrames);

  // --- access for the stored forms, the actions and the tests ---
  SFHFrameMap& getFrames() { return frames; }
  const SFHFrameMap& getFrames() const { return frames; }
  SFHEntityFeatureMap& getEntityFeatures() { return entityFeatures; }
  const SFHEntityFeatureMap& getEntityFeatures() const { return entityFeatures; }
  const Pool<SFHFrame>& getFramePool() const { return framePool; }
  const Pool<SFHEntityFeature>& getEntityFeaturePool() const { return entityFeaturePool; }
  const Pool<SFHRelationFeature>& getRelationFeaturePool() const { return relationFeaturePool; }

  std::string writeEntityFeatureTypes = "SFHEntityFeature";
  std::string writeFrameTypes = "SFHFrame";
  std::string writeRelationFeatureTypes = "SFHRelationFeature";

 protected:
  void registerAttributes();
  void registerStoredAttributes();
  void eraseItem(FramePosition position, bool eraseOrphans, bool recycle);
  void eraseItem(EntityPosition position, bool eraseOrphans, bool recycle);
  bool eraseLink(RelationPosition position, bool eraseOrphans, bool recycle);
  void recycleRelation(int32_t classId, const std::shared_ptr<SFHRelationFeature>& feature);

  SFHFrameMap frames;
  SFHEntityFeatureMap entityFeatures;
  bool inWorldCS = false;
  uint32_t nCameras = 1;
  Pool<SFHFrame> framePool;
  Pool<SFHEntityFeature> entityFeaturePool;
  Pool<SFHRelationFeature> relationFeaturePool;
  int32_t frameIdOffset = 0;

 private:
  void readRecord(BinarySerializerInputStream& in);
  void readFrames(XMLSupport& xml);
  void readEntityFeatures(XMLSupport& xml);
  void readRelationFeatures(XMLSupport& xml);
  void takeContentOf(SparseFrameHistory& other);

  template <typename T, typename Base>
  static std::shared_ptr<T> takeFromPool(Pool<Base>& pool, int32_t pointerId);

  // The registry ids of the relation class last created by name (plain,
  // internal-item and pointer form), so that a run of links of one class
  // builds no names.
  struct RelationNameIds {
    std::string name;
    int32_t typeId = 0;
    int32_t itemId = 0;
    int32_t pointerId = 0;
  };
  const RelationNameIds& relationIds(const std::string& className);
  RelationNameIds relationNameIds_;
};

template <typename T, typename B>
std::shared_ptr<T> SparseFrameHistory::takeFromPool(Pool<B>& pool, int32_t pointerId) {
  auto it = pool.find(pointerId);
  if (it == pool.end() || it->second.empty()) return nullptr;
  std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(it->second.back());
  if (object) it->second.pop_back();
  return object;
}

template <typename F>
SparseFrameHistory::FramePosition SparseFrameHistory::createFrame(int32_t id) {
  const int32_t classId = TypeIDResolver::resolveID<SFHContainerItem<F>>();
  FramePosition found = findFrame(classId, id);
  if (found != framesEnd(classId)) {
    std::cout << "SparseFrameHistory:: overwriting Frame with id=" << id << std::endl;
    found->second.item->reset();
    return found;
  }
  std::shared_ptr<F> object = takeFromPool<F>(framePool, TypeIDResolver::resolveID<std::shared_ptr<F>>());
  if (!object) object = std::make_shared<F>();
  object->setFrameId(id);
  return insertFrame(classId, id, SFHContainerItem<SFHFrame>(object));
}

template <typename E>
SparseFrameHistory::EntityPosition SparseFrameHistory::createEntityFeature(int32_t id) {
  const int32_t classId = TypeIDResolver::resolveID<SFHContainerItem<E>>();
  EntityPosition found = findEntityFeature(classId, id);
  if (found != entityFeaturesEnd(classId)) {
    std::cout << "SparseFrameHistory:: overwriting EntityFeature with id=" << id << std::endl;
    found->second.item->reset();
    return found;
  }
  std::shared_ptr<E> object = takeFromPool<E>(entityFeaturePool, TypeIDResolver::resolveID<std::shared_ptr<E>>());
  if (!object) object = std::make_shared<E>();
  object->setFeatureId(id);
  return insertEntityFeature(classId, id, SFHContainerItem<SFHEntityFeature>(object));
}

template <typename R>
SparseFrameHistory::LinkPositions SparseFrameHistory::createRelationFeature(FramePosition frame,
                                                                            EntityPosition entity) {
  const int32_t classId = TypeIDResolver::resolveID<SFHInternalItem<R>>();
  std::shared_ptr<R> object =
      takeFromPool<R>(relationFeaturePool, TypeIDResolver::resolveID<std::shared_ptr<R>>());
  if (!object) object = std::make_shared<R>();
  return linkRelationFeature(SFHInternalItem<SFHRelationFeature>(object), frame, entity, classId);
}

/// What the selection constructor copies.
struct SFHSelection {
  SparseFrameHistory::FramePosition frameBegin;
  SparseFrameHistory::FramePosition frameEnd;
  FrameCameraValidFilter framePredicate{true};
  SparseFrameHistory::EntityPosition entityBegin;
  SparseFrameHistory::EntityPosition entityEnd;
  bool entityPredicate = true;
  RelationMatchingStateFilter relationA{2};
  RelationMatchingStateFilter relationB{0};
};

}  // namespace KRV
