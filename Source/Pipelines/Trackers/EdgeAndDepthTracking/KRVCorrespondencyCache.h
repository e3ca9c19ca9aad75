#pragma once

// The line-model cache of the tracking step: line models made for earlier
// camera poses, most recently used first. A lookup answers the entry
// nearest to a camera under a 7 x 7 quadratic form (camera displacement,
// viewing direction and focal length, each over its tolerance) and moves it
// to the front; it counts as a hit below distance 1. The entry list can be
// saved to and loaded from a binary file (".binz": zlib-compressed).
//
// Used by the tracking thread alone; no lock of its own.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "FileIO/KRVBinarySerializer.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::EdgeAndDepthTracking {

class KW_EXPORT CorrespondencyCache {
 public:
  /// A camera pose and the focal length fx in pixels of its intrinsics.
  struct KW_EXPORT CorrespondencyKey {
    EuclideanTransform pose;
    double fx = 1.0;

    static CorrespondencyKey of(const Camera& camera);
    /// Exact equality of pose, validity and fx.
    bool operator==(const CorrespondencyKey& other) const;
  };

  struct Configuration {
    bool useDepthTracking = false;
    /// Degrees.
    double rotationTolerance = 20.0;
    /// Model units ("keyFrameDistance" over the metric).
    double positionTolerance = 100.0;
    /// Relative to the query camera's fx.
    double focalLengthTolerance = 0.1;
    /// Entries kept at the start of a request; negative: no limit.
    int32_t maxEntries = 10;
  };

  using Entry = std::pair<CorrespondencyKey, CorrespondencyCreator::TrackingCorrespondencies>;

  /// The nearest entry (or a default line model on an empty cache) and
  /// whether it is near enough to count.
  struct LookupResult {
    CorrespondencyCreator::TrackingCorrespondencies value;
    bool hit = false;
  };

  /// Moves the nearest entry to the front, hit or not; among equal distances
  /// the one nearer the front wins.
  CorrespondencyCache();

  LookupResult lookup(const Camera& camera, const Configuration& configuration);
  /// The nearest entry closer than `maxDistance` (in the lookup's
  /// normalised distance, so at most 1 for a hit) that `accept` takes (it is
  /// given the entry's line model), moved to the front; among equal
  /// distances the one nearer the front wins. Nothing, and the order and
  /// last distance untouched, when none is accepted.
  std::optional<CorrespondencyCreator::TrackingCorrespondencies> lookupAccepted(
      const Camera& camera, const Configuration& configuration, double maxDistance,
      const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept);
  /// Whether lookupAccepted would answer an entry; the entries and the last
  /// distance stay as they are.
  bool holdsAccepted(const Camera& camera, const Configuration& configuration, double maxDistance,
                     const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept) const;
  /// Removes and answers the entry lookupAccepted would answer; nothing, and
  /// the order and last distance untouched, when none is accepted.
  std::optional<CorrespondencyCreator::TrackingCorrespondencies> takeAccepted(
      const Camera& camera, const Configuration& configuration, double maxDistance,
      const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept);
  /// The normalised distance from `camera` to the nearest entry (that of an
  /// empty cache when there is none); the entries and the last distance stay
  /// as they are.
  double nearestDistance(const Camera& camera, const Configuration& configuration) const;
  /// The entry lookup would answer as a hit (the nearest, front first among
  /// equal ones), or null when none is near enough; the entries and the
  /// last distance stay as they are.
  const CorrespondencyCreator::TrackingCorrespondencies* nearestHit(const Camera& camera,
                                                                   const Configuration& configuration) const;
  /// Removes and answers the nearest entry when it is near enough to count;
  /// otherwise nothing, and the nearest entry comes to the front as with
  /// lookup.
  std::optional<CorrespondencyCreator::TrackingCorrespondencies> takeHit(const Camera& camera,
                                                                         const Configuration& configuration);
  /// At the front, keyed by the line model's own camera.
  void insert(const CorrespondencyCreator::TrackingCorrespondencies& correspondencies);
  /// Removes entries from the back while more than `maxEntries` are held
  /// (a negative count never trims).
  void trim(int32_t maxEntries);
  std::size_t size() const { return entries.size(); }
  void clear() { entries.clear(); }
  /// The normalised distance of the last lookup; before any, that of an
  /// empty cache (the square root of the largest finite double).
  double getLastDistance() const { return lastDistance; }
  const std::list<Entry>& getEntries() const { return entries; }
  /// The model ids over all entries without 0.
  std::set<uint32_t> getModelIDs() const;

  /// Writes the entry list; InternalError "BinarySerializerError: ..." when
  /// the stream, the compression or the file write fails.
  void writeFile(const std::string& uri) const;
  /// Replaces the entries by those of the file when every model id they
  /// carry (0 aside) is among `loadedModelIDs`. On any failure the cache is
  /// left as it was: FileNotFoundException for a missing file, InternalError
  /// "BinarySerializerError: ..." for a bad one, IssueException 99 for model
  /// ids that are not loaded.
  void readFile(const std::string& uri, const std::vector<uint32_t>& loadedModelIDs);

 private:
  /// The squared normalised distance of every entry from `camera`, in order.
  std::vector<double> squaredDistances(const Camera& camera, const Configuration& configuration) const;
  /// The squared distance of the entry nearest to `camera` (front first
  /// among equal distances) and that entry; the largest finite double and
  /// the end on an empty cache.
  std::pair<double, std::list<Entry>::const_iterator> nearest(const Camera& camera,
                                                              const Configuration& configuration) const;
  /// The entry lookupAccepted answers and its squared distance.
  std::optional<std::pair<double, std::list<Entry>::const_iterator>> findAccepted(
      const Camera& camera, const Configuration& configuration, double maxDistance,
      const std::function<bool(const CorrespondencyCreator::TrackingCorrespondencies&)>& accept) const;

  std::list<Entry> entries;
  double lastDistance;
};

using CorrespondencyCacheEntry = CorrespondencyCache::Entry;

/// The model ids of the line models' correspondences: the first of a
/// single-id correspondence, the second and the first of a two-id one; 0 removed.
KW_EXPORT std::set<uint32_t> collectModelIDs(const std::list<CorrespondencyCacheEntry>& entries);

/// The entry list record: INT16 1, INT32 count, then per entry its pose
/// record, DOUBLE fx, the container record, BOOL whether oriented points
/// follow (whose record holds no element).
KW_EXPORT BinarySerializerOutputStream& operator<<(BinarySerializerOutputStream& out,
                                                   const std::list<CorrespondencyCacheEntry>& entries);
/// Appends the entries read; BinarySerializerError "Unsupported version <v>"
/// for a version other than 1, and for a count the bytes left cannot hold.
KW_EXPORT BinarySerializerInputStream& operator>>(BinarySerializerInputStream& in,
                                                  std::list<CorrespondencyCacheEntry>& entries);

}  // namespace KRV::EdgeAndDepthTracking
