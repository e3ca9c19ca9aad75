#pragma once

// Oriented points from a rendered depth image and a normal image of the same
// size: one world point with its normal for every pixel that has a depth and
// a normal, in pixel order (row by row). Normals are normalised, turned to
// face a camera that looks along +z, and carried into the world frame with
// the same rotation as the points.

#include <vector>

#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVExport.h"
#include "Math/KRVOrientedPoint3D.h"

namespace KRV {

class ImageZBuffer;
class Image3Df;

/// Throws InternalError "normalImage and zBuffer have different sizes." when
/// the images differ in size.
KW_EXPORT std::vector<OrientedPoint3D> computeOrientedPoints(const ImageZBuffer& zBuffer, const Image3Df& normalImage);

/// The world point of pixel (column, row); false and (0, 0, 0) when the pixel
/// has no depth. The pixel must lie inside the image.
KW_EXPORT bool getDepthPoint(const ImageZBuffer& zBuffer, unsigned int row, unsigned int column, double* point);

/// The normal of pixel (column, row) oriented towards the camera and carried
/// into the world frame of `pose` (the camera pose); false, output untouched,
/// when the normal is shorter than the machine epsilon.
KW_EXPORT bool getOrientedNormal(const Image3Df& normalImage, const EuclideanTransform& pose, unsigned int row,
                                 unsigned int column, double* normal);

}  // namespace KRV
