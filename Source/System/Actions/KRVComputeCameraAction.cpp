#include "Actions/KRVComputeCameraAction.h"

#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

namespace KRV {

ComputeCameraAction::ComputeCameraAction() {
  initKey(0, "", "Camera intrinsic parameters, in", KeyIn, "");
  initKey(1, "", "Camera extrinsic parameters, in", KeyIn, "");
  initKey(2, "camera", "current Camera, out", KeyOut, "");
  getAttributes().addPointerAttribute<bool>("ForceValid", &forceValid_, "");
}

ComputeCameraAction::~ComputeCameraAction() = default;

bool ComputeCameraAction::init(const ActionScope& scope) {
  if (!scope.dataSet) return false;  // an incomplete scope has nothing to work on
  scope.dataSet->getOrCreate<CameraPerspective>(getKey(2));
  return true;
}

bool ComputeCameraAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return false;  // an incomplete scope has nothing to work on
  DataSet& data = *scope.dataSet;
  const std::shared_ptr<IntrinsicDataPerspective> intrinsics = data.getOrThrow<IntrinsicDataPerspective>(getKey(0));
  const std::shared_ptr<ExtrinsicData> pose = data.getOrThrow<ExtrinsicData>(getKey(1));
  const std::shared_ptr<CameraPerspective> camera = data.getOrCreate<CameraPerspective>(getKey(2));

  DataBase::ScopedWriteLock cameraLock(*camera);
  DataBase::ScopedReadLock intrinsicsLock(*intrinsics);
  DataBase::ScopedReadLock poseLock(*pose);
  const CameraPerspective built(intrinsics->getIntrinsicData(), pose->getTransform());
  *camera = built;
  if (forceValid_) camera->setValid(true);
  return true;
}

}  // namespace KRV
