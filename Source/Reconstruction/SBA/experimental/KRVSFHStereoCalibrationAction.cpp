/*
 * Calibrates two or more cameras together from one SparseFrameHistory each. getInputAndOutputData
 * resolves three semicolon-separated key lists into parallel vectors, in which a position stands
 * for the same camera throughout. apply loads the histories into a model that lives for one run,
 * optimises, and only after success writes intrinsics and extrinsics, tags outliers, removes bad
 * frames and writes the result file. The final error and the error explanation are members and
 * remain readable as attributes after apply has returned.
 */
#include "experimental/KRVSFHStereoCalibrationAction.h"

#include <cmath>
#include <ctime>
#include <exception>

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "LMOptimization/KRVMEstimatorSettings.h"
#include "experimental/KRVCalibrationResultFile.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"

namespace KRV {

namespace {
const char* const kSource = "Source/Reconstruction/SBA/experimental/KRVSFHStereoCalibrationAction";
}

// The slot numbers 0, 1 and 2 are used again by getInputAndOutputData for histories, intrinsics
// and extrinsics, so they have to change together. The robustifier's entries are created before
// entry 0 is selected.
SFHStereoCalibrationAction::SFHStereoCalibrationAction() {
  initKey(0, "FrameHistory;",
          "A list of keys for SparseFrameHistories separated by semicolons, one for each camera, in", KeyIn, "");
  initKey(1, "IntrinsicsNew;",
          "A list of keys for output Intrinsics separated by semicolons, one for each camera, out", KeyIn, "");
  initKey(2, "RelativeExtrinsic;",
          "A list of keys for relative Extrinsics separated by semicolons, one for each camera, out", KeyIn, "");
  createRobustifierEnum(robustifierType_);
  robustifierType_.set(0);
  AttributeManager& a = getAttributes();
  a.addPointerAttribute<bool>("UseMemPool", &useMemPool_, "use (pseudo) contiguous memory pool");
  a.addPointerAttribute<bool>("WriteBack", &writeBack_, "write back optimized data to the SFHs");
  a.addPointerAttribute<bool>("Verbose", &verbose_, "display couts of optimizer in console");
  a.addPointerAttribute<bool>("FixedIntrinsics", &fixedIntrinsics_,
                              "No intrinsics optimization. Intrinsics are taken from SFH, they must match the "
                              "measurements \n (undistorted images => distortion coefficients must be zero)");
  a.addPointerAttribute<double>("MinParameterUpdateRatio", &minParameterUpdateRatio_,
                                "Break LM-Iterations when update ratio is smaller");
  a.addPointerAttribute<double>("MinErrDiff", &minErrDiff_, "Break LM-Iterations when error difference is smaller");
  a.addPointerAttribute<double>("InitDampFac", &initDampFac_, "Initial damping factor for LM-Optimization");
  a.addPointerAttribute<int32_t>("MaxLMIter", &maxLMIter_, "Maximum number of LM iterations");
  a.addPointerAttribute<bool>("OutlFrameRemoval", &outlFrameRemoval_, "Remove frames with high error after opimization");
  a.addPointerAttribute<double>("OutlFrameThres", &outlFrameThres_, "Squared pixel error threshold for frame removal");
  a.addPointerAttribute<double>("OutlierThres", &outlierThres_,
                                "Pixel error threshold (non-squared) for outlier measurment tagging");
  a.addPointerAttribute<double>("RobustifierThres", &robustifierThres_, "Parameter of chosen robustifier in pixel");
  a.addPointerAttribute<double>("FinalError", &finalError_, "Final error in pixels (output value)");
  a.addPointerAttribute<bool>("WriteJSONFile", &writeJSONFile_,
                              "Writes the calibration result as a json formatted file into the project directory.");
  // Bound through a function instead of a member's address, so the text comes from
  // getErrorExplanation. The lambda holds this and must not be called after the action is gone.
  a.addFunctionAttribute<std::string>(
      "ErrorExplanation", [this] { return getErrorExplanation(); }, nullptr,
      "Explanation for why the last execution was not successful.");
  a.addPointerAttribute<Enum>("RobustifierType", &robustifierType_, "");
}

SFHStereoCalibrationAction::~SFHStereoCalibrationAction() = default;

bool SFHStereoCalibrationAction::init(const ActionScope&) { return true; }

// Splits at semicolons and drops empty pieces, so "A;B;" and "A;;B" both give A and B, and an
// empty text gives an empty list. After a trailing semicolon, start equals the text's size; substr
// still accepts that position and returns an empty piece, and the loop ends.
std::vector<std::string> SFHStereoCalibrationAction::getKeyList(std::size_t keyId) {
  const std::string text = getKey(keyId);
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(';', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) keys.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return keys;
}

// Checks everything before it creates anything: output entries are made in the data set only once
// all histories are found and the key counts agree. The order of the input keys fixes the camera
// order of all three vectors.
bool SFHStereoCalibrationAction::getInputAndOutputData(
    const std::shared_ptr<DataSet>& data, std::vector<std::shared_ptr<SparseFrameHistory>>& histories,
    std::vector<std::shared_ptr<IntrinsicDataPerspective>>& intrinsics,
    std::vector<std::shared_ptr<ExtrinsicData>>& extrinsics) {
  const std::vector<std::string> inputs = getKeyList(0);
  std::vector<std::string> intrinsicKeys = getKeyList(1);
  std::vector<std::string> extrinsicKeys = getKeyList(2);
  if (inputs.empty()) {
    KRV_LOG(LOG_WARNING, kSource, "SFHStereoCalibrationAction: no key given for input SparseFrameHistories\n");
    return false;
  }
  if (inputs.size() == 1) {
    KRV_LOG(LOG_WARNING, kSource,
            "SFHStereoCalibrationAction: only one key given for input SparseFrameHistories: %s. Calibration for one "
            "camera not implemented for this Action\n",
            getKey(0).c_str());
    return false;
  }
  histories.clear();
  for (const std::string& key : inputs) {
    // A missing data set is caught here too: it yields no history for the first key and the method
    // returns, so the later uses of data can rely on it being set.
    auto history = data ? data->get<SparseFrameHistory>(key) : nullptr;
    if (!history) {
      KRV_LOG(LOG_WARNING, kSource, "SFHStereoCalibrationAction: key %s is not of type SparseFrameHistory, aborting\n",
              key.c_str());
      return false;
    }
    histories.push_back(history);
  }
  // Either no output keys or exactly one per camera, since outputs are matched to histories by
  // position. Three histories accept zero or three keys; two would leave a camera without a
  // target.
  if (!intrinsicKeys.empty() && intrinsicKeys.size() != inputs.size()) {
    KRV_LOG(LOG_WARNING, kSource, "SFHStereoCalibrationAction: mismatch in number of keys (output Intrinsics) %s.\n",
            getKey(1).c_str());
    return false;
  }
  if (!extrinsicKeys.empty() && extrinsicKeys.size() != inputs.size()) {
    KRV_LOG(LOG_WARNING, kSource, "SFHStereoCalibrationAction: mismatch in number of keys (output Extrinsics) %s.\n",
            getKey(2).c_str());
    return false;
  }
  // Fills an empty list with one name per history, formed from prefix and input key: "Left"
  // becomes "Intrinsics_Left". The new list is also passed to setKeyList for the slot, while a
  // list that already has entries is left untouched.
  auto generate = [&](std::vector<std::string>& keys, const char* message, const char* prefix, std::size_t slot) {
    if (!keys.empty()) return;
    KRV_LOG(LOG_DEBUG, kSource, "%s", message);
    for (const std::string& k : inputs) {
      keys.push_back(prefix + k);
      KRV_LOG(LOG_DEBUG, kSource, "%s\n", keys.back().c_str());
    }
    setKeyList(slot, keys);
  };
  generate(intrinsicKeys,
           "SFHStereoCalibrationAction: no keys given for output Intrinsics. Output will be written to:\n",
           "Intrinsics_", 1);
  generate(extrinsicKeys,
           "SFHStereoCalibrationAction: no keys given for output Extrinsics. Output will be written to:\n",
           "Extrinsics_", 2);
  intrinsics.clear();
  extrinsics.clear();
  // Entries come into being here even if the optimisation fails later or WriteBack is off, so
  // their presence alone does not show that a calibration succeeded.
  for (const std::string& k : intrinsicKeys) intrinsics.push_back(data->getOrCreate<IntrinsicDataPerspective>(k));
  for (const std::string& k : extrinsicKeys) extrinsics.push_back(data->getOrCreate<ExtrinsicData>(k));
  return true;
}

// Returns true only if the optimisation converged with a defined error and, where requested, the
// file was written. The explanation is cleared first and then appended to, so it can hold several
// reasons from this run but none from an earlier one.
bool SFHStereoCalibrationAction::apply(const ActionScope& scope) {
  const std::shared_ptr<DataSet> data = scope.dataSet;
  errorExplanation_.clear();
  std::vector<std::shared_ptr<SparseFrameHistory>> histories;
  std::vector<std::shared_ptr<IntrinsicDataPerspective>> intrinsics;
  std::vector<std::shared_ptr<ExtrinsicData>> extrinsics;
  if (!getInputAndOutputData(data, histories, intrinsics, extrinsics)) return false;

  SLMOM2StereoCalibration model;
  model.UseMemPool = useMemPool_;
  model.Verbose = verbose_;
  // Loading reports unusable input by throwing. The exception's text becomes the explanation, and
  // the action fails without passing the exception on.
  try {
    model.setSFHData(histories, fixedIntrinsics_);
  } catch (const std::exception& e) {
    appendErrorExplanation(e.what());
    return false;
  }
  // Clamped before the conversion, because -1 as an unsigned number would allow 4294967295
  // iterations instead of none.
  model.MaxLMIter = uint32_t(std::max(maxLMIter_, 0));
  model.InitDampFac = initDampFac_;
  model.DampFacRatio = 3.0;
  model.DampFacIncr = 2.0;
  model.MinErrDiff = minErrDiff_;
  model.MinParameterUpdateRatio = minParameterUpdateRatio_;
  model.inversionMethod = InversionMethod();
  model.inversionMethod.set(int(INVERSION_BUNCH_KAUFMAN));
  model.RobustifierThres = robustifierThres_;
  model.MaxFailureCnt = 15.0;
  model.UseSparseMult = false;
  model.regularizerEnabled = false;
  model.Verbose = verbose_;
  model.robustifier = std::shared_ptr<MEstimator<2>>(MEstimator<2>::makeEstimator(uint32_t(robustifierType_.getId())));
  model.robustifier->useExactHessian = false;

  const std::clock_t start = std::clock();
  // The code is judged only after the final error has been recorded, so FinalError is updated even
  // when the run stops without converging.
  const int32_t code = model.LMOptimize();
  KRV_LOG(LOG_DEBUG, kSource, "Elapsed time during optimization: %d\n", int(std::clock() - start));

  const bool success = code == 1 || code == 2 || code == 3;
  if (!success) appendErrorExplanation("Optimization Stopcode " + std::to_string(code) + ".\n");
  // A negative mean marks an error that could not be determined, and -1 passes this on instead of
  // a root of a negative number. Otherwise the root turns squared pixels into pixels: 0.25 becomes
  // 0.5.
  if (model.finalMeanError < 0.0) {
    finalError_ = -1.0;
    appendErrorExplanation("Final error is not well defined.\n");
  } else {
    finalError_ = std::sqrt(model.finalMeanError);
  }
  if (!success || model.finalMeanError < 0.0) {
    KRV_LOG(LOG_WARNING, kSource, "SFHStereoCalibrationAction::apply(): optimization was not successful!\n");
    return false;
  }

  if (writeBack_) {
    // These are plain pointers into objects owned by the shared pointers in intrinsics, which stay
    // alive until apply returns. They keep the camera order that the histories have.
    std::vector<IntrinsicData*> outIntrinsics;
    for (const auto& i : intrinsics) outIntrinsics.push_back(&i->getIntrinsicData());
    model.writeBackResults(histories, extrinsics, outIntrinsics);
    // The attribute is in pixels but is passed on squared, so a threshold of 2 pixels arrives as
    // 4. OutlFrameThres below is already a squared value and is compared as it stands.
    model.tagOutlierMeasurements(outlierThres_ * outlierThres_);
    if (outlFrameRemoval_) {
      std::vector<std::pair<int32_t, double>> errors;
      model.analyseErrors(errors);
      const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
      for (const auto& [id, err] : errors) {
        // An error equal to the threshold keeps the frame. So does NaN, since every comparison
        // with it is false and the negation then skips the removal.
        if (!(err > outlFrameThres_)) continue;
        KRV_LOG(LOG_DEBUG, kSource, "SFHStereoCalibrationAction: removing frame #%d with err^2=%f\n", id, err);
        KRV_LOG(LOG_DEBUG, kSource, "cam-ids= ");
        for (std::size_t c = 0; c < histories.size(); ++c) {
          // The id is looked up in every camera's history, because a frame may be absent from some
          // of them. Erasing it wherever it occurs keeps the histories consistent with each other.
          auto frame = histories[c]->findFrame(fClass, id);
          if (frame == histories[c]->framesEnd(fClass)) continue;
          KRV_LOG(LOG_DEBUG, kSource, "%zu ", c);
          histories[c]->eraseFrame(frame, true);
        }
        KRV_LOG(LOG_DEBUG, kSource, "\n");
      }
    }
  }
  // Comes last, so the file is written after the results have reached the data set and the
  // rejected frames are gone. With WriteJSONFile off, the writer is not called at all.
  if (writeJSONFile_ && !CalibrationResultFile::writeCalibrationResultFile(data)) {
    // The results stay in the data set and the histories; the lost file is
    // reported, not hidden.
    appendErrorExplanation("Could not write the calibration result file.\n");
    return false;
  }
  return true;
}

}  // namespace KRV
