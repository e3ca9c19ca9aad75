/*
 * Holds one process-wide view matrix and computes camera placements that frame a bounding box. The
 * two fitViewMatrix functions differ in how they derive a distance; both pass it to
 * setTranslationView(), which stores the result through setViewMatrix() and so marks the matrix as
 * set. fitCameraPosition() and projectBoxBounds() leave that state alone: they walk the eight
 * corners from corner() and return their result.
 */
#include "settings/ViewMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsnx {
namespace {

struct ViewMatrixState {
  // All zeros until the first setViewMatrix(), so callers should ask isViewMatrixUnset() before
  // using it.
  Matrix4 matrix{};
  bool set = false;
};

ViewMatrixState& state() {
  static ViewMatrixState viewMatrix;
  return viewMatrix;
}

Vector3 corner(const Box& box, int index) {
  // Bits 0, 1 and 2 of index choose the maximum for x, y and z: index 5 gives maximum x, minimum
  // y, maximum z.
  return {(index & 1) ? box[3] : box[0], (index & 2) ? box[4] : box[1], (index & 4) ? box[5] : box[2]};
}

double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void setTranslationView(const Box& box, double distance) {
  Matrix4 matrix{};
  matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0;
  matrix[12] = -0.5 * (box[0] + box[3]);
  matrix[13] = -0.5 * (box[1] + box[4]);
  // The camera looks along negative z, so the front face is the one at maximum z. With box[5] = 5
  // and distance 10 the shift is -15, which puts that face at z = -10.
  matrix[14] = -(distance + box[5]);
  setViewMatrix(matrix);
}

} // namespace

bool isViewMatrixUnset() { return !state().set; }
// Returns a reference to the shared matrix, so a later setViewMatrix() shows through it.
const Matrix4& getViewMatrix() { return state().matrix; }

void setViewMatrix(const Matrix4& matrix) {
  state().matrix = matrix;
  state().set = true;
}

void fitViewMatrixToSphere(const Box& box, double t, double aspect) {
  const double dx = box[3] - box[0];
  const double dy = box[4] - box[1];
  const double dz = box[5] - box[2];
  // Half the diagonal plus a five per cent margin. Sides 2, 4, 4 have diagonal 6 and radius 3.15;
  // with t = 0.5 the distance is 6.3 at aspect 1 and 12.6 at aspect 0.5, where the width is the
  // tighter limit.
  const double radius = static_cast<double>(1.05f) * 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
  setTranslationView(box, std::max(radius / t, radius / (t * aspect)));
}

void fitViewMatrixToBox(const Box& box, double t, double aspect) {
  // Only the width and height count here, since the fit is made at the front face. Half sizes 4
  // and 1 with t = 0.5 and aspect 2 give max(4, 2) = 4.
  const double halfWidth = 0.5 * (box[3] - box[0]);
  const double halfHeight = 0.5 * (box[4] - box[1]);
  setTranslationView(box, std::max(halfWidth / (t * aspect), halfHeight / t));
}

Vector3 fitCameraPosition(const Vector3& right, const Vector3& up, const Vector3& backward, const Box& box,
                          double aspect, double fieldOfView) {
  // The field of view is the vertical one, in radians. The three axes should be unit vectors, as
  // the dot products below are used as lengths.
  const double h = std::tan(fieldOfView / 2.0);
  const double largest = std::numeric_limits<double>::max();
  double minDepth = largest, maxDepth = -largest;
  double minRight = largest, maxRight = -largest;
  double minUp = largest, maxUp = -largest;
  for (int i = 0; i < 8; ++i) {
    const Vector3 c = corner(box, i);
    const double depth = dot(c, backward);
    const double horizontal = dot(c, right);
    const double vertical = dot(c, up);
    minDepth = std::min(minDepth, depth);
    maxDepth = std::max(maxDepth, depth);
    minRight = std::min(minRight, horizontal);
    maxRight = std::max(maxRight, horizontal);
    minUp = std::min(minUp, vertical);
    maxUp = std::max(maxUp, vertical);
  }
  const double fitVertical = (maxUp - minUp) / (2.0 * h);
  const double fitHorizontal = (maxRight - minRight) / aspect / (2.0 * h);
  // Half the depth moves the fit from the centre to the nearest face. A cube of side 2 seen along
  // an axis at 90 degrees and aspect 1 gives 1 + 1 = 2, and the eye ends up 2.02 from the centre.
  const double distance = (maxDepth - minDepth) / 2.0 + std::max(fitVertical, fitHorizontal);
  Vector3 position;
  for (int k = 0; k < 3; ++k) {
    position[k] = 0.5 * (box[k] + box[k + 3]) + 1.01 * distance * backward[k];
  }
  return position;
}

Box projectBoxBounds(const Box& box, const Matrix4& m) {
  const double largest = std::numeric_limits<double>::max();
  Box result{largest, largest, largest, -largest, -largest, -largest};
  for (int i = 0; i < 8; ++i) {
    const Vector3 c = corner(box, i);
    double projected[4];
    for (int row = 0; row < 4; ++row) {
      // Elements are stored by column, so one row is gathered in steps of four.
      projected[row] = m[row] * c[0] + m[4 + row] * c[1] + m[8 + row] * c[2] + m[12 + row];
    }
    for (int k = 0; k < 3; ++k) {
      // The division by the fourth component applies perspective; for an affine matrix it is 1 and
      // changes nothing.
      const double value = projected[k] / projected[3];
      result[k] = std::min(result[k], value);
      result[k + 3] = std::max(result[k + 3], value);
    }
  }
  return result;
}

} // namespace tsnx
