#pragma once

#include <cstdint>
#include <string>

namespace ferrox::internal {

// The head of binary ACIS data: after "ASM BinaryFile4", the version times
// 100, a record count (0 when unknown), the number of top-level entities
// saved and flags, then the product, its version text, the save date, the
// length of the data's unit in millimetres, resabs and resnor.
struct ACISBase_Header {
  std::uint32_t Version = 0;
  std::uint32_t RecordCount = 0;
  std::uint32_t TopLevelEntities = 0;
  std::uint32_t Flags = 0;
  std::string Product;
  std::string ProductVersion;
  std::string Date;
  double MillimetresPerUnit = 1.0;
  double Resabs = 1e-6;
  double Resnor = 1e-10;
};

}  // namespace ferrox::internal
