#pragma once
// The process-wide view matrix of image rendering (column-major, translation
// in elements 12-14) and the camera fits that frame a bounding box. Boxes are
// six doubles: minimum x, y, z, maximum x, y, z.

#include <array>

namespace tsnx {

using Matrix4 = std::array<double, 16>;
using Box = std::array<double, 6>;
using Vector3 = std::array<double, 3>;

bool isViewMatrixUnset();
const Matrix4& getViewMatrix();
void setViewMatrix(const Matrix4& matrix);

// Both set the view matrix to a translation that centres the box on the
// viewing axis with its front face at distance d in front of the camera;
// t is the tangent of half the vertical field of view, aspect width / height.
void fitViewMatrixToSphere(const Box& box, double t, double aspect);
void fitViewMatrixToBox(const Box& box, double t, double aspect);

// The eye position along the backward axis from which the box fills the view.
Vector3 fitCameraPosition(const Vector3& right, const Vector3& up, const Vector3& backward, const Box& box,
                          double aspect, double fieldOfView);

// The bounding box of the box's corners projected through the matrix.
Box projectBoxBounds(const Box& box, const Matrix4& matrix);

} // namespace tsnx
