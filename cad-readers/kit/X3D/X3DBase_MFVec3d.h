#pragma once

#include <gp_XYZ.hxx>

#include <cstddef>
#include <vector>

#include "kit/Base/Base_Allocator.h"
#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox {

// A node holding a list of 3D vectors in double precision: the coordinates
// of a face set. Counted (boost::intrusive_ptr), so that face sets can share
// one node.
class FERROX_EXPORT X3DBase_MFVec3d : public Base_HandledObject {
public:
  using Values = std::vector<gp_XYZ, Base_Allocator<gp_XYZ>>;

  X3DBase_MFVec3d() = default;
  explicit X3DBase_MFVec3d(Values values) : myValues(std::move(values)) {}
  ~X3DBase_MFVec3d() override;

  std::size_t Size() const noexcept { return myValues.size(); }
  bool IsEmpty() const noexcept { return myValues.empty(); }
  const gp_XYZ& Value(std::size_t index) const { return myValues.at(index); }
  const Values& Get() const noexcept { return myValues; }
  Values& Get() noexcept { return myValues; }

private:
  Values myValues;
};

}  // namespace ferrox
