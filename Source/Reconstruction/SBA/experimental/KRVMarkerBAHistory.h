#pragma once

// Filling a marker bundle-adjustment model from a whole sparse frame history
// and writing its result back; shared by the rigid and the scaled marker
// models.
//
// A blocks: the ALIGNED and BUNDLED markers in the history's order, then
// the FIXED ones (the anchors); markers in a local state take no part.
// B blocks: every frame. C blocks: the samples of each marker, from its own
// first entry; D block: fx, fy, cx, cy of the first frame's camera. One
// measurement per valid image point of each marker relation linked on both
// sides; a relation whose point count differs from its marker's sample
// count gives none (warned).

#include <cstdint>
#include <memory>
#include <vector>

#include "SBA/KRVSparseLMOptimizerModelBase.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"

namespace KRV {

class EuclideanTransform;
class Marker;
class SFHMarkerRelationFeature;
class SparseFrameHistory;

namespace MarkerBA {

/// The model's problem cleared, its id lists too.
void clearProblem(SparseLMOptimizerModelBase& model, std::vector<uint32_t>& frameIds,
                  std::vector<uint32_t>& markerIds);

/// A marker block: [scale,] rotation row by row, translation of its sRt.
std::vector<double> markerBlock(const Marker& marker, bool withScale);
/// A frame block: rotation row by row, translation of the camera pose.
std::vector<double> cameraBlock(const EuclideanTransform& pose);

/// Appends the marker's samples (divided by w unless w is exactly 1) as C
/// blocks; returns the index of the first.
uint32_t appendSamples(SparseLMOptimizerModelBase& model, const Marker& marker);

/// Appends one measurement per valid image point of `relation` on blocks
/// (a, b), the points indexed from `firstPoint`. Refuses (with a WARNING
/// naming `markerId`) a relation whose point count is not `sampleCount`.
void appendMeasurements(SparseLMOptimizerModelBase& model, const SFHMarkerRelationFeature& relation, uint32_t a,
                        uint32_t b, bool fixedA, uint32_t firstPoint, std::size_t sampleCount, int32_t markerId);

/// The whole-history set-up (see above). With `ignoreOutliers`, relations
/// tagged 2 or more are skipped.
void fillFromHistory(SparseLMOptimizerModelBase& model, std::vector<uint32_t>& frameIds,
                     std::vector<uint32_t>& markerIds, SparseFrameHistory& sfh, bool withScale,
                     bool ignoreOutliers);

/// Writes the A blocks into the markers (scale 1 without `withScale`), makes
/// them BUNDLED unless FIXED, and replaces each frame's camera by its
/// intrinsics with the B block's pose (unit quaternion). Ids no longer in
/// the history are skipped.
void writeToHistory(const SparseLMOptimizerModelBase& model, const std::vector<uint32_t>& frameIds,
                    const std::vector<uint32_t>& markerIds, SparseFrameHistory& sfh, bool withScale);

/// Marks the marker's correspondences stale and makes it BUNDLED unless FIXED.
void markBundled(Marker& marker);

}  // namespace MarkerBA
}  // namespace KRV
