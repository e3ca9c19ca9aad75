#pragma once

#include <gp_Trsf.hxx>

#include <string>

#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// X3D_Writer's write after its coordinate check, through the optimiser's X3D
// export: the model's polygonal representations that levelMask selects
// (a B-rep-only part meshed at medium granularity), placed by outer, as the
// document at path and beside it the folder "binGeo" with the triangle
// corners as raw float files. The export runs under Exchange_FormatLock.
// Throws Base_Exception when the model holds no shape or the export fails.
class Exchange_X3DExport {
public:
  static void Write(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer, const std::string& path);
};

}  // namespace ferrox
