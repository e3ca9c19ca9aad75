#pragma once

// The KLT features of one view: correspondences stored by value (deleted
// ones included, recycled last-deleted-first through the free list), the
// lists of live, tracked and tracked-with-3D features rebuilt after every
// change, the counter that numbers new features and five read-only
// statistics attributes. Pointers from the lists stay valid until the next
// operation that adds or reads correspondences.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTCorrespondency.h"
#include "TrackingFramework/Base/KRVObjectModel.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"

namespace KRV {

class Camera;
class EuclideanTransform;
class ImagePyramid;
class ImageGREY;
class IntrinsicData;

using KLTCorrespondencyContainer = CorrespondencyContainerT<KLTCorrespondency>;

class KW_EXPORT KLTModel : public ObjectModel {
 public:
  KLTModel();
  KLTModel(const KLTModel&) = delete;
  KLTModel& operator=(const KLTModel&) = delete;
  ~KLTModel() override;

  int getMemUsage() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  KLTCorrespondencyContainer& getCorrespondences() { return correspondences_; }
  const KLTCorrespondencyContainer& getCorrespondences() const { return correspondences_; }
  const std::vector<KLTCorrespondency*>& getLiveCorrespondences() const { return liveList_; }
  const std::vector<KLTCorrespondency*>& getTrackedCorrespondences() const { return trackedList_; }
  const std::vector<KLTCorrespondency*>& getTrackedThreeDCorrespondences() const { return trackedThreeDList_; }
  std::vector<KLTCorrespondency*>& getScratchList() { return scratchList_; }
  std::vector<std::reference_wrapper<KLTCorrespondency>> getValidThreeDCorrespondences() const;

  uint64_t getNextFeatureId() const { return nextFeatureId_; }
  void setNextFeatureId(uint64_t id) { nextFeatureId_ = id; }
  /// The first live correspondence with this id, or null.
  KLTCorrespondency* findById(uint32_t id);

  uint64_t getNewCorrespondences() const;
  uint64_t getValidThreeDCorrespondencesCount() const;
  uint64_t getValidCorrespondences() const;
  uint64_t getTotalThreeDCorrespondences() const;
  /// tracked / (tracked + lost) over the live features; 0 when both are 0.
  double getTrackingQuality() const;

  /// A recycled entry (reset, last deleted first) or a new one at the end.
  /// The reference is valid until the next call that adds correspondences.
  KLTCorrespondency& obtainCorrespondency();
  /// obtainCorrespondency with the next feature id.
  KLTCorrespondency& newCorrespondency();
  /// Marks a live, non-persistent correspondence deleted and frees its entry;
  /// the lists are rebuilt by the caller.
  void deleteKLTCorrespondency(KLTCorrespondency& correspondency);
  /// Deletes every non-persistent feature and restarts the id counter.
  void removeNonPersistent();
  void updateLists();
  /// With calibrated intrinsics and a valid pose: the visibility update of
  /// every stored correspondence for that camera; then the lists are rebuilt.
  void updateVisibility(const ImageGREY& image, const EuclideanTransform& pose, const IntrinsicData& intrinsics,
                        bool updateAll);
  void clear();

  // Seeding.
  /// One new feature at a model point seen at `pixel` (level-0 pixels); the
  /// lists are not rebuilt.
  void addFeatureAtModelPoint(const std::array<double, 3>& point, const std::array<double, 2>& pixel,
                              const ImagePyramid& images, Camera& camera);
  /// Replaces the non-persistent features by features at the points that
  /// project into the level-0 image.
  void seedFromModelPoints(const std::vector<std::array<double, 3>>& points, const ImagePyramid& images,
                           Camera& camera);
  /// Replaces the non-persistent features by persistent ones at the
  /// Shi-Tomasi corners of every level of a planar target picture, placed on
  /// the plane through `planeOrigin` rotated by `planeRotation` (a rotation
  /// vector), `pixelSize` model units per target pixel. A negative quality
  /// level stands for 0.3. The camera is not read.
  void seedFromPlanarTarget(const ImagePyramid& images, Camera& camera, float& qualityLevel,
                            const std::array<double, 3>& planeOrigin, const std::array<double, 3>& planeRotation,
                            float& pixelSize);

 private:
  void rebuildFreeList();

  KLTCorrespondencyContainer correspondences_;
  uint64_t nextFeatureId_ = 0;
  // Indices into the storage, so that growing the storage never leaves them dangling.
  std::deque<std::size_t> freeList_;
  std::vector<KLTCorrespondency*> liveList_;
  std::vector<KLTCorrespondency*> trackedList_;
  std::vector<KLTCorrespondency*> trackedThreeDList_;
  std::vector<KLTCorrespondency*> scratchList_;
};

}  // namespace KRV
