#pragma once

#include <Standard_Transient.hxx>

#include <atomic>
#include <cstdint>

#include "kit/Base/Base_Export.h"
#include "kit/Generator/BaseGGeom_ParametricTransformer.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox::internal {

// A driver's result for a surface: the kit surface with its parametrisation
// record, that is the transformer from the file's parameters to the
// surface's (its U and V scales among them) and the reversed flag, set when
// the transformer turns the parameter plane over. Then a flag byte of the
// reader's and the use count: faces that take the surface count themselves
// here (atomically), so that the first takes the surface itself and later
// ones a copy.
class FERROX_EXPORT BaseGGeom_MDSurface : public Standard_Transient {
public:
  explicit BaseGGeom_MDSurface(const ModelData_Surface& surface) : mySurface(surface) {}

  BaseGGeom_ParametricTransformer& Transformer() noexcept { return myTransformer; }
  const BaseGGeom_ParametricTransformer& Transformer() const noexcept { return myTransformer; }
  double UScale() const noexcept { return myTransformer.UScale(); }
  double VScale() const noexcept { return myTransformer.VScale(); }
  void SetUScale(double scale) noexcept { myTransformer.SetUScale(scale); }
  void SetVScale(double scale) noexcept { myTransformer.SetVScale(scale); }
  bool IsReversed() const noexcept { return myReversed != 0; }
  void SetReversed(bool reversed) noexcept { myReversed = reversed ? 1 : 0; }
  // Copies the transformer and the reversed flag of another result.
  void CopyParametrisation(const BaseGGeom_MDSurface& other) noexcept {
    myTransformer = other.myTransformer;
    myReversed = other.myReversed;
  }

  std::uint8_t Flag() const noexcept { return myFlag; }
  void SetFlag(std::uint8_t flag) noexcept { myFlag = flag; }
  std::atomic<std::int32_t>& UseCount() noexcept { return myUseCount; }

  const ModelData_Surface& Surface() const noexcept { return mySurface; }
  void SetSurface(const ModelData_Surface& surface) noexcept { mySurface = surface; }

  DEFINE_STANDARD_RTTIEXT(BaseGGeom_MDSurface, Standard_Transient)

private:
  BaseGGeom_ParametricTransformer myTransformer;
  std::uint8_t myReversed = 0;
  std::uint8_t myFlag = 0;
  std::atomic<std::int32_t> myUseCount{0};
  ModelData_Surface mySurface;
};

}  // namespace ferrox::internal
