/*
 * Inverting the camera pose gives world-from-camera, which chains with camera-from-object to
 * world-from-object; validity is then taken from the object pose alone.
 */
#include "ModelTracker/KRVObjectPoseInWorld.h"

namespace KRV {

EuclideanTransform objectPoseInWorld(const EuclideanTransform& cameraFromWorld,
                                     const SimilarityTransform& cameraFromObject) {
  EuclideanTransform worldFromObject = (cameraFromWorld.inverse() * cameraFromObject).getEuclideanTransform();
  worldFromObject.setValid(cameraFromObject.isValid());
  return worldFromObject;
}

}  // namespace KRV
