#pragma once

// SFHStereoCalibrationAction: calibrates a rig of two or more cameras from
// one frame history per camera (key 0, a semicolon-separated list, camera 0
// first). It estimates every camera's intrinsics and its pose relative to
// camera 0, stores them under the keys of lists 1 (IntrinsicDataPerspective)
// and 2 (ExtrinsicData), writes the new cameras into the histories' frames,
// clears the Inlier flag of outlier observations and, on request, removes
// frames with a high error and writes "project-dir:/CalibrationResult.json".
// apply returns false when it did not calibrate; FinalError and the read-only
// ErrorExplanation say why.

#include <memory>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"
#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"

namespace KRV {

class DataSet;
class ExtrinsicData;
class IntrinsicDataPerspective;
class SparseFrameHistory;

class KW_EXPORT SFHStereoCalibrationAction : public Action {
 public:
  SFHStereoCalibrationAction();
  ~SFHStereoCalibrationAction() override;

  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

  std::string getErrorExplanation() const { return errorExplanation_; }
  /// The key's text split at semicolons, empty pieces dropped.
  std::vector<std::string> getKeyList(std::size_t keyId);
  bool getInputAndOutputData(const std::shared_ptr<DataSet>& data,
                             std::vector<std::shared_ptr<SparseFrameHistory>>& histories,
                             std::vector<std::shared_ptr<IntrinsicDataPerspective>>& intrinsics,
                             std::vector<std::shared_ptr<ExtrinsicData>>& extrinsics);

 private:
  void appendErrorExplanation(const std::string& text) { errorExplanation_ += text; }

  bool useMemPool_ = true;
  bool writeBack_ = true;
  bool outlFrameRemoval_ = false;
  double outlFrameThres_ = 0.1;
  double outlierThres_ = 1.5;
  bool fixedIntrinsics_ = false;
  bool writeJSONFile_ = false;
  Enum robustifierType_;
  double robustifierThres_ = 0.3;
  double finalError_ = -1.0;
  bool verbose_ = false;
  double minParameterUpdateRatio_ = 1e-20;
  double minErrDiff_ = 1e-12;
  double initDampFac_ = 1e-4;
  int32_t maxLMIter_ = 50;
  std::string errorExplanation_;
};

}  // namespace KRV
