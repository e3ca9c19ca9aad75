#pragma once

// Initial poses of the model tracker from configuration JSON: a pose object
// {"t": [x, y, z], "r": [x, y, z, w]}, a reference {"uri": "..."} to a JSON
// file holding one, or 16 numbers of an OpenGL model-view matrix column by
// column.

#include <vector>

#include <json/value.h>

#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"

namespace KRV {

/// One init pose in any of the three forms; throws LoadingException.
KW_EXPORT EuclideanTransform parseInitPose(const Json::Value& value, InitIssueList& issues);
/// Every element of an array (member values of an object); empty otherwise.
KW_EXPORT std::vector<EuclideanTransform> parseInitPoses(const Json::Value& value, InitIssueList& issues);
/// {"t": [...], "r": [...]}
KW_EXPORT Json::Value initPoseToJson(const EuclideanTransform& pose);

}  // namespace KRV
