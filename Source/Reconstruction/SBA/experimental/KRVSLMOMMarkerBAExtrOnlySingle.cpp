// The single-marker problem of the rigid marker model: one ALIGNED marker
// against the BUNDLED and FIXED markers seen with it.
#include <cmath>
#include <iostream>
#include <set>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Marker/KRVMarker.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "experimental/KRVMarkerBAHistory.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"

namespace KRV {

namespace {

const char* const kSource = "Source/Reconstruction/SBA/KRVSLMOMMarkerBAExtrOnly";

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

// Class id under which the relation maps file marker relations; lookups combine it with a frame id
// or a marker id.
int32_t relationClass() { return TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>(); }

void say(bool verbose, const char* text) {
  if (verbose) std::cout << text << std::endl;
}

}  // namespace

// Works in two passes: the first collects anchors and frames from the adjusted marker's relations,
// the second pairs every kept marker with every kept frame. markers, markerIds and paramsA grow
// together, as do frames, frameIds and paramsB, because the second pass uses one index for all
// three. The adjusted marker goes in first and so is always block 0.
void SLMOMMarkerBAExtrOnly::setSFHSingleMarkerData(Link link, bool ignoreOutliers) {
  // Clearing comes before the checks, so an early return does not leave the previous marker's
  // problem behind.
  MarkerBA::clearProblem(*this, frameIds, markerIds);
  iNbA_Anch = 0;
  iNbB_Anch = 0;
  const int32_t rClass = relationClass();

  bool ok = false;
  SFHContainerItem<SFHMarkerEntityFeature> adjusted =
      typedItem<SFHMarkerEntityFeature>(link->second.entityPosition, ok);
  if (!ok || !adjusted.item->getEntity()) {
    say(verbose, "casting failure!!");
    return;
  }
  const int32_t m = link->second.entityPosition->first;
  std::vector<SFHContainerItem<SFHMarkerEntityFeature>> markers{adjusted};
  std::vector<SFHContainerItem<SFHFrame>> frames;
  std::set<int32_t> takenMarkers{m};
  std::set<int32_t> takenFrames;
  markerIds.push_back(uint32_t(m));
  paramsA.push_back(MarkerBA::markerBlock(*adjusted.item->getEntity(), false));

  const auto& ownLinks = *adjusted.relationMap;
  for (auto L = ownLinks.begin(rClass); L != ownLinks.end(rClass); ++L) {
    auto own = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(L->second.relationFeature);
    if (!own) continue;
    // This limit is looser than the one for measurements. A relation tagged 1 passes here and can
    // bring in its frame and anchors, but is dropped in the second pass, so that frame then
    // contributes anchor measurements only.
    if (ignoreOutliers && own->getMarkerState() > 1) continue;
    const auto& frameItem = L->second.framePosition->second;
    bool hasAnchor = false;
    const auto& frameLinks = *frameItem.relationMap;
    for (auto L2 = frameLinks.begin(rClass); L2 != frameLinks.end(rClass); ++L2) {
      const int32_t e = L2->first;
      // Without this test, an adjusted marker that is already BUNDLED would count as its own
      // anchor.
      if (e == m) continue;
      bool isMarker = false;
      SFHContainerItem<SFHMarkerEntityFeature> other =
          typedItem<SFHMarkerEntityFeature>(L2->second.entityPosition, isMarker);
      if (!isMarker || !other.item->getEntity()) continue;
      Marker& anchor = *other.item->getEntity();
      anchor.isFixed();
      // States are compared by numeric id, so this relies on BUNDLED and FIXED ranking above the
      // states that must not serve as anchors.
      if (anchor.getAlignmentState().getId() < Marker::BUNDLED) continue;
      auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(L2->second.relationFeature);
      if (!relation) continue;
      if (ignoreOutliers && relation->getMarkerState() != 0) continue;
      // Set before the duplicate test, so that an anchor already taken from an earlier frame still
      // qualifies this one.
      hasAnchor = true;
      if (takenMarkers.insert(e).second) {
        markers.push_back(other);
        markerIds.push_back(uint32_t(e));
        paramsA.push_back(MarkerBA::markerBlock(anchor, false));
      }
    }
    // Everything after block 0 is an anchor: four markers give three. Anchors must stay at the end
    // of paramsA, since the count refers to the last blocks.
    iNbA_Anch = int32_t(markers.size()) - 1;
    const int32_t frameId = L->first;
    if (hasAnchor && takenFrames.insert(frameId).second) {
      frames.push_back(frameItem);
      frameIds.push_back(uint32_t(frameId));
      paramsB.push_back(MarkerBA::cameraBlock(frameItem.item->getCamera().getExtrinsicData()));
    }
    iNbB_Anch = 0;
  }
  if (frames.empty()) {
    KRV_LOG(LOG_ERROR, kSource,
            "SSLMOMMarkerBAExtrOnly::setSFHSingleMarkerData,  couldn't find any related frame to the current marker "
            "containing at least another bundled marker.\n");
    return;
  }
  {
    // Only one intrinsics block is stored, taken from the first kept frame, so the frames are
    // expected to share their intrinsics. The K entries are reordered to fx, fy, cx, cy.
    const auto& K = frames.front().item->getCamera().getIntrinsicData().getK();
    paramsD.push_back({K(0, 0), K(1, 1), K(0, 2), K(1, 2)});
  }
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& marker = *markers[i].item->getEntity();
    // The samples are added once per marker; the returned index and the point count let the
    // measurements of all its frames refer to them.
    const uint32_t first = MarkerBA::appendSamples(*this, marker);
    const auto& markerLinks = *markers[i].relationMap;
    for (std::size_t j = 0; j < frames.size(); ++j) {
      auto fromMarker = markerLinks.find(rClass, int32_t(frameIds[j]));
      if (fromMarker == markerLinks.end(rClass)) continue;
      const auto& frameLinks = *frames[j].relationMap;
      // A pair counts only if the relation is filed on both sides, in the marker's map and in the
      // frame's.
      if (frameLinks.find(rClass, int32_t(markerIds[i])) == frameLinks.end(rClass)) continue;
      auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(fromMarker->second.relationFeature);
      if (!relation) continue;
      if (ignoreOutliers && relation->getMarkerState() > 0) continue;
      MarkerBA::appendMeasurements(*this, *relation, uint32_t(i), uint32_t(j), i != 0, first,
                                   marker.getPoints3D().size(), int32_t(markerIds[i]));
    }
  }
}

bool SLMOMMarkerBAExtrOnly::getSFHSingleMarkerData(Link link) {
  // The empty tests must come first, because the id comparison reads element 0.
  if (markerIds.empty() || paramsA.empty() || link->second.entityPosition->first != int32_t(markerIds[0])) {
    say(verbose, "getSFHSingleMarkerData(): index mismatch!!");
    return false;
  }
  bool ok = false;
  SFHContainerItem<SFHMarkerEntityFeature> item = typedItem<SFHMarkerEntityFeature>(link->second.entityPosition, ok);
  if (!ok || !item.item->getEntity()) {
    say(verbose, "getSFHSingleMarkerData(): Feature type mismatch!!");
    return false;
  }
  const double* v = paramsA[0].data();
  Matrix3 R;
  for (int k = 0; k < 9; ++k) R[k] = v[k];
  Marker& marker = *item.item->getEntity();
  // The rigid model carries no scale, so the marker's whole transform is replaced by one with
  // scale 1.
  marker.getSRt().getSimilarityTransform() = SimilarityTransform(R, Vector3(v[9], v[10], v[11]), 1.0, true);
  MarkerBA::markBundled(marker);
  return true;
}

// Evaluates the current blocks, so calls before and after optimising show the change. The grouping
// assumes that block 0's measurements lie in consecutive fours per frame; a shorter remainder at
// the end is not printed.
void SLMOMMarkerBAExtrOnly::printSFHSingleMarkerErrors() {
  double sum = 0.0;
  int run = 0;
  for (std::size_t k = 0; k < measurements.size(); ++k) {
    if (indexA[k] != 0) continue;
    double p[2];
    computePrediction(paramsA[0].data(), paramsB[indexB[k]].data(), p, paramsC[indexC[k]].data(),
                      paramsD[indexD[k]].data());
    const double dx = measurements[k][0] - p[0], dy = measurements[k][1] - p[1];
    // Adds distances, not squares: an offset of 3 by 4 pixels adds 5, and four such corners print
    // 20.
    sum += std::sqrt(dx * dx + dy * dy);
    if (++run == 4) {
      if (verbose) std::cout << "error for frm#" << frameIds[indexB[k]] << ": ->" << sum << std::endl;
      sum = 0.0;
      run = 0;
    }
  }
}

}  // namespace KRV
