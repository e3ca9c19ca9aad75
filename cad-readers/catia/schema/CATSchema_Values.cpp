/*
 * Evaluates a knot vector: counts poles from its multiplicities and turns a span number with a
 * local value into a curve parameter.
 */
#include "schema/CATSchema_Values.h"

namespace ferrox::internal {

std::int64_t CATSchema_KnotVector::CalculateNumOfControlPoints() const
{
    if (knots.size() < 2) {
        return static_cast<std::int64_t>(knots.size());
    }
    if (multiplicities.size() == 1) {
        return 0;
    }
    std::int64_t sum = 0;
    for (std::size_t i = 0; i + 1 < multiplicities.size(); ++i) {
        sum += multiplicities[i];
    }
    return sum;
}

double CATSchema_KnotVector::ComputeParam(const CATSchema_CrvParam& param) const
{
    // Widened before adding, so extreme 32-bit offsets and spans cannot overflow.
    const std::int64_t index = std::int64_t(indexOffset) + param.span - 1;
    if (index < 0 || index >= static_cast<std::int64_t>(knots.size())) {
        return param.local;
    }
    return knots[static_cast<std::size_t>(index)] + param.local;
}

} // namespace ferrox::internal
