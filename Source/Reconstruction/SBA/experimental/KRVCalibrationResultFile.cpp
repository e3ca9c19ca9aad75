/*
 * Collects the calibration of the cameras as JSON and writes it to the project directory. The
 * state comes from the application's first pipeline interface when there is one; otherwise
 * collectCalibrationState builds it from the data set, with one writeCameraCalibrationJson call
 * per camera. Both routes end in the same write, so a null result still replaces the file's former
 * content.
 */
#include "experimental/KRVCalibrationResultFile.h"

#include <fstream>
#include <string>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV::CalibrationResultFile {

namespace {
const char* const kSource = "Source/Reconstruction/SBA/KRVSLMOM2StereoCalibration";
}

void writeCameraCalibrationJson(Json::Value& out, const std::shared_ptr<ExtrinsicData>& extrinsic,
                                const IntrinsicData& intrinsics) {
  // Indexing by name turns a null value into an object, so a freshly made Json::Value can be
  // passed in.
  Json::Value& c = out["calibration"];
  c["width"] = Json::UInt64(intrinsics.getWidth());
  c["height"] = Json::UInt64(intrinsics.getHeight());
  c["fx"] = intrinsics.getFxNorm();
  c["fy"] = intrinsics.getFyNorm();
  c["s"] = intrinsics.getSkewNorm();
  c["cx"] = intrinsics.getCxNorm();
  c["cy"] = intrinsics.getCyNorm();
  const LensDistortionPerspective& d = intrinsics.getDistortionParameters();
  // "k3" to "k5" hold p1, p2 and k3: the file's established member names.
  c["k1"] = d.getK1();
  c["k2"] = d.getK2();
  c["k3"] = d.getP1();
  c["k4"] = d.getP2();
  c["k5"] = d.getK3();
  const auto& q = extrinsic->getR();
  Json::Value r(Json::arrayValue);
  r.append(q.x);
  r.append(q.y);
  r.append(q.z);
  r.append(q.w);
  c["r"] = r;
  const auto& t = extrinsic->getT();
  Json::Value tv(Json::arrayValue);
  for (int k = 0; k < 3; ++k) tv.append(t[k]);
  c["t"] = tv;
}

void collectCalibrationState(Json::Value& out, const std::shared_ptr<DataSet>& dataSet) {
  // Reset before the null check, so entries from an earlier call never survive and a missing data
  // set gives null.
  out = Json::Value();
  if (!dataSet) return;
  // The loop has no upper bound and ends at the first gap: with cameras 0, 1 and 3 present, only 0
  // and 1 are collected.
  for (int i = 0;; ++i) {
    const std::string n = std::to_string(i);
    const auto E = dataSet->get<ExtrinsicData>("RelativeExtrinsic" + n);
    auto I = dataSet->get<IntrinsicDataPerspective>("IntrinsicDataDist" + n);
    if (!I) I = dataSet->get<IntrinsicDataPerspective>("IntrinsicData" + n);
    if (!E || !E->isValid() || !I) break;
    Json::Value element;
    writeCameraCalibrationJson(element, E, I->getIntrinsicData());
    // The first append turns the null value into an array; with no camera at all it stays null
    // instead of becoming an empty array.
    out.append(element);
  }
}

bool writeCalibrationResultFile(const std::shared_ptr<DataSet>& dataSet) {
  JsonCommandDescription command;
  command.name = "getCurrentOptimizationState";
  Json::Value result;
  AbstractApplication* application = AbstractApplication::the();
  std::vector<PipelineInterface*> interfaces;
  if (application) interfaces = application->getPipelineInterfaces();
  if (interfaces.empty() || !interfaces.front()) {
    collectCalibrationState(result, dataSet);
  } else {
    try {
      result = interfaces.front()->processJsonCommand(command);
    } catch (const CommandException&) {
      result = Json::Value();
    }
  }
  const std::string path = FileSystemUtils::getPhysicalPath("project-dir:/CalibrationResult.json");
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) {
    Json::StreamWriterBuilder builder;
    file << Json::writeString(builder, result);
    // Closing flushes the buffered text, so the test below sees a failed write as well as a failed
    // open.
    file.close();
  }
  if (!file) {
    KRV_LOG(LOG_ERROR, kSource, "SLMOM2StereoCalibration::writeCalibrationResultFile: could not write \"%s\"\n",
            path.c_str());
    return false;
  }
  return true;
}

}  // namespace KRV::CalibrationResultFile
