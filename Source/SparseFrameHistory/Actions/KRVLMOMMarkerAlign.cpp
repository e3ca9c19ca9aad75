/*
 * Fits one similarity transform to the corners of a marker seen in several frames by supplying a
 * least-squares optimiser with predictions, derivatives and updates. setMarkerData must run first,
 * as it sets the intrinsics, the start parameters and the flat measurement and record arrays that
 * the other methods index by fixed offsets. The derivatives and the parameter update share one
 * convention for the rotation step and must be changed together.
 */
#include "Actions/KRVLMOMMarkerAlign.h"

#include "Marker/KRVMarker.h"
#include "Math/KRVRotationFunctions.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"

namespace KRV {

namespace {

// Multiplies a row-major 3 x 3 matrix by a vector. out must not be the same array as v, because
// out[0] is written before v[0] is read for the later rows.
void rotate(const double* R, const double* v, double* out) {
  out[0] = R[0] * v[0] + R[1] * v[1] + R[2] * v[2];
  out[1] = R[3] * v[0] + R[4] * v[1] + R[5] * v[2];
  out[2] = R[6] * v[0] + R[7] * v[1] + R[8] * v[2];
}

}  // namespace

// The rotation is stored as nine numbers but moves in three, hence 1 + 9 + 3 = 13 parameters
// against 1 + 3 + 3 = 7 degrees of freedom. A record holds 9 + 3 + 3 = 15 numbers.
LMOMMarkerAlign::LMOMMarkerAlign() {
  nParams = 13;
  nDof = 7;
  measDim = 2;
  recordSize = 15;
}

LMOMMarkerAlign::~LMOMMarkerAlign() = default;

// Example with identity rotations, zero camera translation, s = 2, X = (1, 0, 0) and t = (0, 0,
// 4): Y = (2, 0, 4), so the pixel is (fx * 0.5 + cx, cy).
void LMOMMarkerAlign::predict(const double* p, const double* r, double* prediction) {
  double M[3];
  rotate(p + 1, r + 12, M);
  const double Y[3] = {p[0] * M[0] + p[10], p[0] * M[1] + p[11], p[0] * M[2] + p[12]};
  double u[3];
  rotate(r, Y, u);
  u[0] += r[9];
  u[1] += r[10];
  u[2] += r[11];
  prediction[0] = fx * u[0] / u[2] + cx;
  prediction[1] = fy * u[1] / u[2] + cy;
}

// Must give the same prediction as predict(). J is 2 x 7, row by row: scale, three rotation steps,
// three translation steps.
bool LMOMMarkerAlign::predictWithJacobian(const double* p, const double* r, double* prediction, double* J) {
  double M[3];
  rotate(p + 1, r + 12, M);
  const double s = p[0];
  const double Y[3] = {s * M[0] + p[10], s * M[1] + p[11], s * M[2] + p[12]};
  double u[3];
  rotate(r, Y, u);
  u[0] += r[9];
  u[1] += r[10];
  u[2] += r[11];
  const double iz = 1.0 / u[2];
  prediction[0] = fx * u[0] * iz + cx;
  prediction[1] = fy * u[1] * iz + cy;
  // d pixel / d u, then d u / d(ds, w, dt) = Rc * dY.
  const double ax = fx * iz, ay = fy * iz, bx = -fx * u[0] * iz * iz, by = -fy * u[1] * iz * iz;
  // Writes one column: turns the change of Y into the camera, then applies the derivative of the
  // projection. The x row starts at J[0] and the y row at J[7].
  auto put = [&](int c, const double* dY) {
    double du[3];
    rotate(r, dY, du);
    J[c] = ax * du[0] + bx * du[2];
    J[7 + c] = ay * du[1] + by * du[2];
  };
  put(0, M);
  const double sM[3] = {s * M[0], s * M[1], s * M[2]};
  // A small turn w from the left changes sM by the cross product w x sM; for the x axis that is
  // (0, -sM[2], sM[1]). The translation takes no part, since it is added after the rotation.
  const double w0[3] = {0.0, -sM[2], sM[1]};
  const double w1[3] = {sM[2], 0.0, -sM[0]};
  const double w2[3] = {-sM[1], sM[0], 0.0};
  put(1, w0);
  put(2, w1);
  put(3, w2);
  const double e0[3] = {1, 0, 0}, e1[3] = {0, 1, 0}, e2[3] = {0, 0, 1};
  put(4, e0);
  put(5, e1);
  put(6, e2);
  return true;
}

void LMOMMarkerAlign::updateParameters(const double* d, double* p) {
  p[0] += d[0];
  OXM::Math::MatrixF<double, 3, 3> rod;
  rotationVectorToRotationMatrix(rod, OXM::Math::VectorF<double, 3>(d[1], d[2], d[3]));
  // Built in a separate array because each new entry needs a whole column of the old rotation,
  // which writing in place would destroy.
  double R[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[3 * i + j] = rod(i, 0) * p[1 + j] + rod(i, 1) * p[4 + j] + rod(i, 2) * p[7 + j];
  for (int k = 0; k < 9; ++k) p[1 + k] = R[k];
  p[10] += d[4];
  p[11] += d[5];
  p[12] += d[6];
}

void LMOMMarkerAlign::setMarkerData(const SFHContainerItem<SFHMarkerEntityFeature>& item,
                                    const OXM::Math::MatrixF<double, 3, 3>& K) {
  fx = K(0, 0);
  fy = K(1, 1);
  cx = K(0, 2);
  cy = K(1, 2);
  // Everything is reset before the early returns, so a marker without an entity or with fewer than
  // four samples yields a problem with no measurements instead of keeping the previous one.
  params.assign(std::size_t(nParams), 0.0);
  measurements.clear();
  records.clear();
  frameIds.clear();
  nMeas = 0;
  if (!item.item || !item.item->getEntity()) return;
  const Marker& marker = *item.item->getEntity();
  const SimilarityTransform& sRt = marker.getSRt().getSimilarityTransform();
  const auto R = sRt.getRotationMatrix();
  params[0] = sRt.getScale();
  for (int k = 0; k < 9; ++k) params[1 + k] = R[k];
  for (int k = 0; k < 3; ++k) params[10 + k] = sRt.getTranslation()[k];
  const auto& samples = marker.getPoints3D();
  if (samples.size() < 4) return;
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
  const auto& links = *item.relationMap;
  const std::size_t count = std::size_t(links.count(rClass));
  // Each observation adds 4 corners: 4 * 2 = 8 measured numbers and 4 * 15 = 60 record numbers.
  measurements.reserve(8 * count);
  records.reserve(60 * count);
  for (auto l = links.begin(rClass); l != links.end(rClass); ++l) {
    auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(l->second.relationFeature);
    if (!relation || !relation->hasSolution1() || !relation->getSolution1()->isValid()) continue;
    const SFHFrame& frame = *l->second.framePosition->second.item;
    const EuclideanTransform& pose = frame.getCamera().getExtrinsicData();
    if (!pose.isValid()) continue;
    const auto& points = relation->getMeasurements();
    const auto& flags = relation->getInlierFlags();
    // Undetected corners (board markers) make the observation unusable.
    if (points.size() < 4 || flags.size() < 4 || !flags[0] || !flags[1] || !flags[2] || !flags[3]) continue;
    const auto Rc = pose.getRotationMatrix();
    const auto& tc = pose.getTranslation();
    for (int k = 0; k < 4; ++k) {
      measurements.push_back(points[std::size_t(k)].x());
      measurements.push_back(points[std::size_t(k)].y());
      // The camera pose is repeated for each corner, so a record can be evaluated on its own.
      for (int e = 0; e < 9; ++e) records.push_back(Rc[e]);
      for (int e = 0; e < 3; ++e) records.push_back(tc[e]);
      records.push_back(samples[std::size_t(k)].x());
      records.push_back(samples[std::size_t(k)].y());
      records.push_back(samples[std::size_t(k)].z());
    }
    // One id per accepted observation, so measurement i belongs to frameIds[i / 4].
    frameIds.push_back(l->first);
  }
  // Counts corners, not numbers: two observations store 16 numbers and give 8.
  nMeas = uint32_t(measurements.size() / 2);
}

}  // namespace KRV
