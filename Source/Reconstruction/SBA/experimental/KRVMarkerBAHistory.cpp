/*
 * Turns a sparse frame history into the parameter blocks and measurements of a marker bundle
 * adjustment, and carries the blocks back afterwards. fillFromHistory clears the model, then adds
 * marker, frame, intrinsic and sample blocks and ties them to the measurements by index.
 * writeToHistory finds the markers and frames again through the id lists filled along with the
 * blocks. Both calls need the same withScale, because the scale shifts every later value of a
 * marker block by one place.
 */
#include "experimental/KRVMarkerBAHistory.h"

#include <utility>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVRotationFunctions.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "experimental/KRVMarkerBAProjection.h"

namespace KRV::MarkerBA {

namespace {

const char* const kSource = "Source/Reconstruction/SBA/KRVSLMOMMarkerBA";

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

int32_t markerClass() { return TypeIDResolver::resolveID<SFHContainerItem<SFHMarkerEntityFeature>>(); }
int32_t frameClass() { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }
int32_t relationClass() { return TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>(); }

// Keeps the typed item together with its history id, so the relation map and the id are still at
// hand once the iterator has moved on.
struct KeptMarker {
  SFHContainerItem<SFHMarkerEntityFeature> item;
  int32_t id;
};

}  // namespace

void rotateLeft(const double* w, double* R) {
  Matrix3 rod;
  rotationVectorToRotationMatrix(rod, Vector3(w[0], w[1], w[2]));
  // The product goes to a separate array because each new row needs all three old rows; writing
  // straight into R would mix new values into the later rows.
  double out[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = rod(r, 0) * R[c] + rod(r, 1) * R[3 + c] + rod(r, 2) * R[6 + c];
  for (int k = 0; k < 9; ++k) R[k] = out[k];
}

// The anchor counts are not touched here; fillFromHistory sets both itself.
void clearProblem(SparseLMOptimizerModelBase& m, std::vector<uint32_t>& frameIds, std::vector<uint32_t>& markerIds) {
  m.paramsA.clear();
  m.paramsB.clear();
  m.paramsC.clear();
  m.paramsD.clear();
  m.measurements.clear();
  m.indexA.clear();
  m.indexB.clear();
  m.skipA.clear();
  m.skipB.clear();
  m.indexC.clear();
  m.indexD.clear();
  frameIds.clear();
  markerIds.clear();
}

// The block has 13 values with the scale (scale at 0, rotation at 1 to 9, translation at 10 to 12)
// and 12 without it, where the rotation starts at 0.
std::vector<double> markerBlock(const Marker& marker, bool withScale) {
  const SimilarityTransform& sRt = marker.getSRt().getSimilarityTransform();
  const Matrix3 R = sRt.getRotationMatrix();
  const Vector3& t = sRt.getTranslation();
  std::vector<double> block;
  block.reserve(13);
  if (withScale) block.push_back(sRt.getScale());
  for (int k = 0; k < 9; ++k) block.push_back(R[k]);
  for (int k = 0; k < 3; ++k) block.push_back(t[k]);
  return block;
}

std::vector<double> cameraBlock(const EuclideanTransform& pose) {
  const Matrix3 R = pose.getRotationMatrix();
  const Vector3& t = pose.getTranslation();
  std::vector<double> block(12);
  for (int k = 0; k < 9; ++k) block[k] = R[k];
  for (int k = 0; k < 3; ++k) block[9 + k] = t[k];
  return block;
}

// Each point gets an entry, whether or not an image point will refer to it, so sample k of the
// marker is always at first + k. A point (2, 4, 6) with w = 2 is stored as (1, 2, 3).
uint32_t appendSamples(SparseLMOptimizerModelBase& m, const Marker& marker) {
  const uint32_t first = uint32_t(m.paramsC.size());
  for (const auto& p : marker.getPoints3D()) {
    const double w = p.w();
    if (w == 1.0)
      m.paramsC.push_back({p.x(), p.y(), p.z()});
    else
      m.paramsC.push_back({p.x() / w, p.y() / w, p.z() / w});
  }
  return first;
}

void appendMeasurements(SparseLMOptimizerModelBase& m, const SFHMarkerRelationFeature& relation, uint32_t a,
                        uint32_t b, bool fixedA, uint32_t firstPoint, std::size_t sampleCount, int32_t markerId) {
  const auto& points = relation.getMeasurements();
  const auto& flags = relation.getInlierFlags();
  // A relation without image points is left silently, before the count check could warn about it.
  if (points.empty()) return;
  if (points.size() != sampleCount) {
    KRV_LOG(LOG_WARNING, kSource, "SLMOMMarkerBA: marker %d has %d samples but %d image points; relation skipped\n",
            markerId, int(sampleCount), int(points.size()));
    return;
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    // A flag list shorter than the point list counts the points beyond its end as not valid.
    if (k >= flags.size() || !flags[k]) continue;
    const auto& p = points[k];
    const double w = p.w();
    if (w == 1.0)
      m.measurements.push_back({p.x(), p.y()});
    else
      m.measurements.push_back({p.x() / w, p.y() / w});
    // These six arrays run parallel to the measurements, so each accepted point must add exactly
    // one entry to every one of them.
    m.indexA.push_back(a);
    m.indexB.push_back(b);
    m.skipA.push_back(fixedA);
    m.skipB.push_back(false);
    // The index follows k and not the number of accepted points: with firstPoint 8 and only points
    // 0 and 2 valid, the entries are 8 and 10.
    m.indexC.push_back(firstPoint + uint32_t(k));
    // All measurements share the single intrinsics block that fillFromHistory adds.
    m.indexD.push_back(0);
  }
}

void fillFromHistory(SparseLMOptimizerModelBase& m, std::vector<uint32_t>& frameIds, std::vector<uint32_t>& markerIds,
                     SparseFrameHistory& sfh, bool withScale, bool ignoreOutliers) {
  const int32_t mClass = markerClass();
  const int32_t fClass = frameClass();
  const int32_t rClass = relationClass();
  clearProblem(m, frameIds, markerIds);

  std::vector<KeptMarker> kept;
  std::vector<KeptMarker> anchors;
  std::size_t markerCount = 0;
  // This first pass only counts, for the reservations below; markers of every state are included,
  // so the count is an upper bound.
  for (auto it = sfh.entityFeaturesBegin(mClass); it != sfh.entityFeaturesEnd(mClass); ++it) ++markerCount;
  std::vector<SFHContainerItem<SFHFrame>> frames;
  frames.reserve(std::size_t(sfh.getFrames().count(fClass)));
  m.paramsA.reserve(markerCount);
  markerIds.reserve(markerCount);

  for (auto it = sfh.entityFeaturesBegin(mClass); it != sfh.entityFeaturesEnd(mClass); ++it) {
    bool ok = false;
    SFHContainerItem<SFHMarkerEntityFeature> item = typedItem<SFHMarkerEntityFeature>(it, ok);
    if (!ok || !item.item->getEntity()) continue;
    Marker& marker = *item.item->getEntity();
    marker.isFixed();
    const int state = marker.getAlignmentState().getId();
    if (state == Marker::FIXED) {
      anchors.push_back({item, it->first});
    } else if (state == Marker::ALIGNED || state == Marker::BUNDLED) {
      kept.push_back({item, it->first});
    }
  }
  // Taken before the anchors are appended, so index i belongs to an anchor exactly when i >=
  // nFree. With three free and two FIXED markers, nFree is 3, blocks 3 and 4 are the anchors and
  // iNbA_Anch becomes 2.
  const std::size_t nFree = kept.size();
  for (auto& a : anchors) kept.push_back(std::move(a));
  for (const KeptMarker& k : kept) {
    m.paramsA.push_back(markerBlock(*k.item.item->getEntity(), withScale));
    markerIds.push_back(uint32_t(k.id));
  }
  // FIXED markers are anchors in both models: otherwise their blocks would
  // carry nothing but the damping.
  m.iNbA_Anch = int32_t(kept.size() - nFree);
  m.iNbB_Anch = 0;

  // frames, frameIds and paramsB grow together, so one index f serves all three.
  for (auto it = sfh.framesBegin(fClass); it != sfh.framesEnd(fClass); ++it) {
    m.paramsB.push_back(cameraBlock(it->second.item->getCamera().getExtrinsicData()));
    frameIds.push_back(uint32_t(it->first));
    frames.push_back(it->second);
  }
  // Without frames there is no camera to take the intrinsics from; the marker blocks stay, but no
  // samples or measurements are added.
  if (frames.empty()) return;
  {
    const auto& K = frames.front().item->getCamera().getIntrinsicData().getK();
    m.paramsD.push_back({K(0, 0), K(1, 1), K(0, 2), K(1, 2)});
  }

  // kept, markerIds and paramsA have the same order, which lets i serve as the A block index.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Marker& marker = *kept[i].item.item->getEntity();
    // Samples are added once per marker, ahead of the frame loop, so all its frames refer to the
    // same C blocks.
    const uint32_t first = appendSamples(m, marker);
    const auto& markerLinks = *kept[i].item.relationMap;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      auto fromMarker = markerLinks.find(rClass, int32_t(frameIds[f]));
      if (fromMarker == markerLinks.end(rClass)) continue;
      const auto& frameLinks = *frames[f].relationMap;
      if (frameLinks.find(rClass, int32_t(markerIds[i])) == frameLinks.end(rClass)) continue;
      auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(fromMarker->second.relationFeature);
      // A link whose feature is of another type, or null, gives a null cast and is passed over.
      if (!relation) continue;
      if (ignoreOutliers && relation->getMarkerState() >= 2) continue;
      appendMeasurements(m, *relation, uint32_t(i), uint32_t(f), i >= nFree, first, marker.getPoints3D().size(),
                         kept[i].id);
    }
  }
}

void markBundled(Marker& marker) {
  marker.setCorrespondencesDirty();
  if (!marker.isFixed()) marker.setAlignmentState(Marker::BUNDLED);
}

void writeToHistory(const SparseLMOptimizerModelBase& m, const std::vector<uint32_t>& frameIds,
                    const std::vector<uint32_t>& markerIds, SparseFrameHistory& sfh, bool withScale) {
  const int32_t mClass = markerClass();
  const int32_t fClass = frameClass();
  // The loop stops at the shorter of the two lists. Anchors pass through it too: their transform
  // is set from their block, while markBundled leaves their state alone.
  for (std::size_t i = 0; i < markerIds.size() && i < m.paramsA.size(); ++i) {
    auto it = sfh.findEntityFeature(mClass, int32_t(markerIds[i]));
    if (it == sfh.entityFeaturesEnd(mClass)) continue;
    bool ok = false;
    SFHContainerItem<SFHMarkerEntityFeature> item = typedItem<SFHMarkerEntityFeature>(it, ok);
    if (!ok || !item.item->getEntity()) continue;
    const double* v = m.paramsA[i].data();
    const double scale = withScale ? v[0] : 1.0;
    // Stepping past the scale gives both layouts the same offsets from here on: rotation at 0 to
    // 8, translation at 9 to 11.
    if (withScale) ++v;
    Matrix3 R;
    for (int k = 0; k < 9; ++k) R[k] = v[k];
    Marker& marker = *item.item->getEntity();
    marker.getSRt().getSimilarityTransform() = SimilarityTransform(R, Vector3(v[9], v[10], v[11]), scale, true);
    markBundled(marker);
  }
  for (std::size_t f = 0; f < frameIds.size() && f < m.paramsB.size(); ++f) {
    auto it = sfh.findFrame(fClass, int32_t(frameIds[f]));
    if (it == sfh.framesEnd(fClass)) continue;
    const double* v = m.paramsB[f].data();
    Matrix3 R;
    for (int k = 0; k < 9; ++k) R[k] = v[k];
    OXM::Math::QuaternionT<double> q = rotationMatrixToQuaternion(R);
    // Rotation updates by repeated products, as in rotateLeft, drift away from a true rotation;
    // normalising gives the pose a unit quaternion again.
    q.normalize();
    const EuclideanTransform pose(Vector3(v[9], v[10], v[11]), q, true);
    SFHFrame& frame = *it->second.item;
    // Held by value, because setCamera then replaces the camera these intrinsics come from.
    const IntrinsicData intrinsics = frame.getCamera().getIntrinsicData();
    frame.setCamera(Camera(intrinsics, pose));
  }
}

}  // namespace KRV::MarkerBA
