#pragma once

// The live-camera device keeps its camera's intrinsics in its data set under
// fixed keys, where its template's actions find them: "IntrinsicData" and
// "IntrinsicDataDisplay" without lens distortion (for undistorted images),
// "IntrinsicDataDist" and "IntrinsicDistDisplay" with it. Entries keep their
// identity: holders of these objects see the new values.

#include <string>
#include <utility>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class DataSet;
class IntrinsicData;
class IntrinsicDataPerspective;
class ExtrinsicData;

/// One camera of a rig: its intrinsics and its pose relative to the rig.
using CameraCalibration = std::pair<IntrinsicData, ExtrinsicData>;

/// The four entries without a suffix.
KW_EXPORT void storeIntrinsicData(DataSet& dataSet, const IntrinsicData& intrinsics);
/// The four entries, each key followed by `suffix`.
KW_EXPORT void storeIntrinsicVariants(DataSet& dataSet, const IntrinsicDataPerspective& intrinsics,
                                      const std::string& suffix);
/// For camera i: the four entries with the suffix i, then "RelativeExtrinsic<i>".
KW_EXPORT void storeMultiViewIntrinsics(DataSet& dataSet, const std::vector<CameraCalibration>& cameras);
/// "Linux": selects the acquisition template "VideoSource_Linux.kwt".
KW_EXPORT std::string getPlatformName();

}  // namespace KRV
