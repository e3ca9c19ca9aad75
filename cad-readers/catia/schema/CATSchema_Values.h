#pragma once

#include <cstdint>
#include <vector>

namespace ferrox::internal {

// Value types the geometry records are built from.
struct CATSchema_MathPoint
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const CATSchema_MathPoint&) const = default;
};

// Empty until the records that read knot vectors come.
struct CATSchema_KnotVector
{
};

} // namespace ferrox::internal
