#pragma once
// Tables of the UASTC format: endpoint unquantisation of the trit and quint
// modes (indexed by (trit or quint << bits) | bits) and the partition
// patterns of the two- and three-subset modes.
#include <cstdint>

namespace tsnx::Ktx2 {

extern const std::uint8_t kUnquantMode3[12];
extern const std::uint8_t kUnquantMode4And7[40];
extern const std::uint8_t kUnquantMode10And11[48];
extern const std::uint8_t kUnquantMode6[160];
extern const std::uint8_t kUnquantMode0And12[192];
extern const std::uint8_t kPartitionsMode7[19][16];
extern const std::uint8_t kPartitions2Subset[30][16];
extern const std::uint8_t kPartitions3Subset[11][16];

} // namespace tsnx::Ktx2
