/*
 * Runs one Levenberg-Marquardt refinement per apply call and turns its outcome into a pose, a
 * validity flag and inlier tags. The constructor ties the tuning members to named attributes, init
 * puts an output pose into the data set, and apply reads intrinsics, correspondences and start
 * pose through keys 0, 1 and 3. Missing or unusable input ends apply early with the output marked
 * invalid. Otherwise model and optimiser live for that one call, and model.params carries the
 * estimate from the solver to the output, the tagging and the final rotation correction. That
 * order matters, because the tagging may still revoke the validity set after the solve.
 */
#include "TrackingFramework/PoseCalculation/KRVPoseLMAction.h"

#include <Eigen/Dense>
#include <cmath>
#include <exception>
#include <iostream>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "LMOptimization/KRVMEstimatorSettings.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/PoseCalculation/KRVPoseLMAction";

// 1e-6 in single precision.
constexpr double kOrthogonalityLimit = static_cast<double>(1e-6f);

}  // namespace

PoseLMAction::PoseLMAction() {
  // Only key 3 is set up here; apply also uses keys 0 to 2 for intrinsics, correspondences and
  // output pose.
  initKey(3, "InputPose", "Input 6DOF, ExtrinsicData*, in", KeyIn, "");
  // The enum receives its entries before id 0 is selected and before it is registered as an
  // attribute below.
  createRobustifierEnum(robustifierType_);
  robustifierType_.set(0);
  AttributeManager& a = getAttributes();
  a.addPointerAttribute<uint32_t>("MaxLMIter", &maxLMIter_, "Maximum number of LM iterations");
  a.addPointerAttribute<double>("InitDampFac", &initDampFac_,
                                "Initial damping factor (will be mutliplied with trace of Jacobian)");
  a.addPointerAttribute<double>("MinErrDiff", &minErrDiff_, "Break LM-iterations, if error gain is smaller.");
  a.addPointerAttribute<double>("MinParameterUpdateRatio", &minParameterUpdateRatio_,
                                "Break LM-iterations, if change in parameters is smaller");
  a.addPointerAttribute<bool>("UseCholeskyInversion", &useCholeskyInversion_,
                              "Do the main matrix inversion with cholesky decomposition (faster but sometimes less "
                              "stable?)");
  a.addPointerAttribute<double>("RobustifierThres", &robustifierThres_, "Tuning parameter for robustification weights");
  a.addPointerAttribute<Enum>("RobustifierType", &robustifierType_, "Estimator Type");
  a.addPointerAttribute<uint32_t>("MaxFailureCnt", &maxFailureCnt_,
                                  "Maximum number of failures before breaking minimization iterations");
  a.addPointerAttribute<double>("MeanReprojectionError", &meanReprojectionError_, "Mean Reprojection Error");
  a.addPointerAttribute<uint32_t>("MinNumOfCorrespondences", &minNumOfCorrespondences_, "");
  a.addPointerAttribute<bool>("CalculateCovariance", &calculateCovariance_, "(not used by now...)");
  a.addPointerAttribute<bool>("CalculateCovarianceFromPoints", &calculateCovarianceFromPoints_, "(not used by now...)");
  a.addPointerAttribute<float>("PercentageInliers", &percentageInliers_, "");
  a.addPointerAttribute<bool>("Verbose", &verbose_, "(bool) Display couts");
  a.addPointerAttribute<bool>("ExperimentalIterMethod", &experimentalIterMethod_,
                              "(bool) use experimental iteration method");
  a.addPointerAttribute<double>("OutlierThres", &outlierThres_, "In pixel");
  a.addPointerAttribute<bool>("TagOutliers", &tagOutliers_, "Set outlier tag to outliers");
  a.addPointerAttribute<bool>("UseOnlyInliers", &useOnlyInliers_, "Use only inlier tagged correspondences");
  a.addPointerAttribute<double>("MinInlierRatio", &minInlierRatio_,
                                "Set pose to invalid if not at least this much correspondencies are inliers.");
}

PoseLMAction::~PoseLMAction() = default;

void PoseLMAction::write(XMLSupport&) const {}

void PoseLMAction::read(XMLSupport& xml) {
  // The numeric form is consulted only while the enum holds a negative id; a selected id, such as
  // the 0 from the constructor, is kept.
  if (robustifierType_.getId() < 0) robustifierType_.readDeprecatedInt(xml, "RobustifierType");
}

std::string PoseLMAction::stopReasonName(const LMOptimizer<2u>& optimizer) { return lmStatusName(optimizer.status); }

bool PoseLMAction::init(const ActionScope& scope) {
  if (!scope.dataSet) return false;
  // An output pose already stored under key 2 is kept, so holders of that object go on seeing the
  // results.
  if (!scope.dataSet->get<ExtrinsicData>(getKey(2))) scope.dataSet->set(getKey(2), std::make_shared<ExtrinsicData>());
  return true;
}

bool PoseLMAction::apply(const ActionScope& scope) {
  // Unlike init, which reports a missing data set with false, apply returns true on every path;
  // callers must look at the validity of the output pose.
  if (!scope.dataSet) return true;
  DataSet& data = *scope.dataSet;
  std::shared_ptr<ExtrinsicData> result = data.get<ExtrinsicData>(getKey(2));
  if (!result) {
    result = std::make_shared<ExtrinsicData>();
    data.set(getKey(2), result);
  }
  const auto intrinsics = data.get<IntrinsicDataPerspective>(getKey(0));
  if (!intrinsics || !intrinsics->getIntrinsicData().getCalibrated()) {
    result->setValid(false);
    return true;
  }
  // Held in a member, so the container stays alive after the call until a later apply replaces it.
  container_ = data.get<HomgPointsCovCorrespondencyContainer>(getKey(1));
  // The size counts every correspondence, including those tagged as outliers. With the default
  // minimum of 8, a container of 7 ends here and one of 8 goes on.
  if (!container_ || container_->size() < minNumOfCorrespondences_) {
    if (verbose_) std::cout << (container_ ? "not enough correspondences" : "no correspondences") << "\n";
    result->setValid(false);
    return true;
  }
  const auto initial = data.get<ExtrinsicData>(getKey(3));
  if (!initial) {
    result->setValid(false);
    return true;
  }

  try {
    LMOMPoseFrom2DPoints model;
    model.setData(container_, initial->getTransform(), intrinsics->getIntrinsicData(), useOnlyInliers_);
    LMOptimizer<2u> optimizer;
    // Of these starting values only dampFacRatio and dampFacIncr last into the final run; the
    // others are replaced from the attributes further down.
    optimizer.maxIter = 60;
    optimizer.initDampFac = 1e-6;
    optimizer.dampFacRatio = 3.0;
    optimizer.dampFacIncr = 2.0;
    optimizer.minErrDiff = 1e-9;
    optimizer.minParameterUpdateRatio = 1e-20;
    optimizer.maxFailureCnt = 3;
    optimizer.useCholeskyInversion = true;
    optimizer.robustifierThres = 2.0;
    optimizer.setRobustifier(robustifierType_.getId());
    optimizer.useCholeskyInversion = useCholeskyInversion_;
    optimizer.minErrDiff = minErrDiff_;
    optimizer.minParameterUpdateRatio = minParameterUpdateRatio_;
    optimizer.model = &model;

    // Optional first pass: at most 8 iterations, no initial damping, a single permitted failure
    // and a coarse error threshold of 0.05. It works on the same model object as the main pass,
    // which therefore continues from the parameters reached here.
    if (experimentalIterMethod_) {
      optimizer.maxIter = 8;
      optimizer.initDampFac = 0.0;
      optimizer.maxFailureCnt = 1;
      optimizer.robustifierThres = robustifierThres_;
      optimizer.minErrDiff = 0.05;
      optimizer.robustifier->useExactHessian = false;
      optimizer.LMOptimize(verbose_);
      // These two settings must be put back by hand, since the assignments before the main pass do
      // not cover them.
      optimizer.minErrDiff = minErrDiff_;
      optimizer.robustifier->useExactHessian = true;
    }
    optimizer.maxIter = maxLMIter_;
    optimizer.initDampFac = initDampFac_;
    optimizer.robustifierThres = robustifierThres_;
    optimizer.maxFailureCnt = maxFailureCnt_;
    optimizer.LMOptimize(verbose_);

    // The model stores twelve values: the rotation row by row in 0 to 8 and the translation in 9
    // to 11.
    OXM::Math::MatrixF<double, 3, 3> rotation = OXM::Math::MatrixF<double, 3, 3>::fromRowMajor(model.params.data());
    EuclideanTransform pose;
    pose.setRotationMatrix(rotation);
    pose.setTranslation(OXM::Math::VectorF<double, 3>(model.params[9], model.params[10], model.params[11]));
    result->setTransform(pose);

    const std::string reason = stopReasonName(optimizer);
    if (verbose_)
      std::cout << "OldErr=" << optimizer.initialError << " NewErr=" << optimizer.finalError << " Reason=" << reason
                << " #iter=" << optimizer.iterations << "\n";
    // Validity hangs on the exact status names, so renaming them in lmStatusName would turn
    // converged poses invalid. Any other stop reason yields an invalid pose, though its transform
    // has already been stored.
    const bool valid = reason == "ERROR_SMALL" || reason == "UPDATE_SMALL";
    if (verbose_) std::cout << (valid ? "pose is valid!" : "!! pose is NOT valid!") << "\n";
    result->setValid(valid);

    if (tagOutliers_) {
      uint32_t inliers = 0, outliers = 0;
      double sum = 0.0;
      double prediction[2];
      // Every correspondence is judged, whatever its tag was, so a former outlier that now fits
      // becomes an inlier again. With tagging switched off, the two reported statistics keep their
      // previous values.
      for (HomgPointsCovCorrespondency& c : *container_) {
        const HomgPoint2d& q = c.get2DPoint();
        const double qw = q.w() != 1.0 ? q.w() : 1.0;
        const HomgPoint3d& p = c.get3DPoint();
        const double pw = p.w() != 1.0 ? p.w() : 1.0;
        const double point[3] = {p.x() / pw, p.y() / pw, p.z() / pw};
        // The prediction uses the raw solver parameters, before the rotation correction at the end
        // of the block.
        model.predict(model.params.data(), point, prediction);
        const double du = prediction[0] - q.x() / qw;
        const double dv = prediction[1] - q.y() / qw;
        const double e = std::sqrt(du * du + dv * dv);
        c.setReprojectionError(e);
        if (verbose_) std::cout << " - reprojection error of " << e << "\n";
        // The limit itself counts as an outlier: offsets of 3 and 4 pixels give an error of 5,
        // which is rejected at a threshold of 5.
        if (e >= outlierThres_) {
          if (c.isInlier() && verbose_) std::cout << "New outlier with err=" << e << " id=" << c.getID() << "\n";
          c.setInlier(false);
          ++outliers;
        } else {
          c.setInlier(true);
          ++inliers;
        }
        sum += e * e;
      }
      const uint32_t total = inliers + outliers;
      // This is a root mean square over inliers and outliers together: errors 3 and 4 give sqrt(25
      // / 2), about 3.54. With nothing counted it is -1.
      meanReprojectionError_ = total == 0 ? -1.0 : std::sqrt(sum / total);
      percentageInliers_ = static_cast<float>(inliers) / static_cast<float>(total);
      // The inlier share is a fraction, not a percentage. With 6 inliers of 8 it is 0.75, so a
      // minimum of 0.8 invalidates the pose while 0.75 keeps it; the default of 0 rejects nothing.
      if (minInlierRatio_ > percentageInliers_) result->setValid(false);
      if (verbose_) std::cout << "Perc. inlier=" << percentageInliers_;
    }

    const auto r = result->getTransform().getRotationMatrix();
    Eigen::Matrix3d m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m(i, j) = r(i, j);
    if ((m * m.transpose() - Eigen::Matrix3d::Identity()).norm() > kOrthogonalityLimit) {
      if (verbose_) std::cout << "Non-orthogonal rotation!" << "\n";
      const Eigen::JacobiSVD<Eigen::Matrix3d> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
      // Dropping the singular values leaves the nearest orthonormal matrix. For the rotation
      // scaled by 1.001 they are all 1.001, and the unscaled rotation comes back.
      const Eigen::Matrix3d fixed = svd.matrixU() * svd.matrixV().transpose();
      OXM::Math::MatrixF<double, 3, 3> orthonormal;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) orthonormal(i, j) = fixed(i, j);
      // Starting from a copy of the stored transform keeps the translation while the rotation is
      // replaced.
      EuclideanTransform corrected = result->getTransform();
      corrected.setRotationMatrix(orthonormal);
      result->setTransform(corrected);
    }
  } catch (const std::exception& e) {
    // A failed refinement must not leave an earlier pose marked valid.
    if (verbose_) std::cout << "some exception occurred!" << "\n";
    KRV_LOG(LOG_ERROR, kSource, "PoseLMAction::apply: %s\n", e.what());
    result->setValid(false);
  }
  return true;
}

}  // namespace KRV
