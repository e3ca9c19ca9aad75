#include "kit/ModelData/ModelData_Transformation.h"

#include <Standard_Failure.hxx>

#include <cmath>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

ModelData_Transformation& ModelData_Transformation::Multiply(const ModelData_Transformation& inner) {
  myTrsf.Multiply(inner.myTrsf);
  return *this;
}

ModelData_Transformation ModelData_Transformation::Multiplied(const ModelData_Transformation& inner) const {
  ModelData_Transformation result(*this);
  result.Multiply(inner);
  return result;
}

ModelData_Transformation& ModelData_Transformation::Invert() {
  try {
    myTrsf.Invert();
  } catch (const Standard_Failure& failure) {
    throw Base_Exception(Base_UTF16String("transformation without an inverse: ") + failure.GetMessageString());
  }
  return *this;
}

bool ModelData_Transformation::IsRigid() const noexcept {
  return std::abs(myTrsf.ScaleFactor() - 1.0) <= 1e-12 && !myTrsf.IsNegative();
}

}  // namespace ferrox
