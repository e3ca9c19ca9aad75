#pragma once

#include <cstdint>

namespace ferrox::internal {

// The CGM type codes that the one-byte type index of a compact object header
// names.
class CATRM_CGMTypesArray
{
public:
    static constexpr unsigned Size = 152;
    // The code at the index; 0 (a type without a reader) from Size on.
    static std::int16_t GetType(unsigned index);
};

} // namespace ferrox::internal
