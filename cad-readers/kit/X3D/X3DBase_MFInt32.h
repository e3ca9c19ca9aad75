#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/Base/Base_Allocator.h"
#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox {

// A node holding a list of 32-bit integers: the coordinate indices of a
// face set. Counted (boost::intrusive_ptr), so that face sets can share one
// index list.
class FERROX_EXPORT X3DBase_MFInt32 : public Base_HandledObject {
public:
  using Values = std::vector<std::int32_t, Base_Allocator<std::int32_t>>;

  X3DBase_MFInt32() = default;
  explicit X3DBase_MFInt32(Values values) : myValues(std::move(values)) {}
  ~X3DBase_MFInt32() override;

  std::size_t Size() const noexcept { return myValues.size(); }
  bool IsEmpty() const noexcept { return myValues.empty(); }
  std::int32_t Value(std::size_t index) const { return myValues.at(index); }
  const Values& Get() const noexcept { return myValues; }
  Values& Get() noexcept { return myValues; }

private:
  Values myValues;
};

}  // namespace ferrox
