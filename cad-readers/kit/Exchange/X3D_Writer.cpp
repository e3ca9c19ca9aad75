#include "kit/Exchange/X3D_Writer.h"

#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <cmath>

#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/Exchange/Exchange_WrittenCoordinates.h"

namespace ferrox {

void X3D_Writer::Write(const ModelData_Model& model, const std::string& path) {
  Base_Helper::InitStatic();
  // From the model's unit to the one asked for, and from Z up to X3D's Y up:
  // a quarter turn about X taking +Z to +Y.
  const double scale = Base_Helper::UnitCoef(model.LengthUnit()) /
                       Base_Helper::UnitCoef(myParameters.LengthUnit().value_or(model.LengthUnit()));
  gp_Trsf outer;
  outer.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), -M_PI / 2);
  gp_Trsf scaling;
  scaling.SetScale(gp_Pnt(0, 0, 0), scale);
  outer.Multiply(scaling);
  Exchange_WrittenCoordinates::Check(model, myParameters.PreferredLOD(), outer);
  Exchange_ModuleLoader::LoadMeshFormats("X3D_Writer").writeX3D(model, myParameters.PreferredLOD(), outer, path);
}

}  // namespace ferrox
