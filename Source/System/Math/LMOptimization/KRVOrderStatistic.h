#pragma once

// Selection of one order statistic of a list of doubles.

#include <cstddef>

#include "Base/KRVExport.h"

namespace KRV {

/// The value at position k of values[0 .. n) sorted ascending (k < n), for
/// values that are not NaN; the value is the same whichever way it is found.
/// A quickselect whose split stores every value on both sides and advances
/// one side's count by the comparison, without branches; the values equal to
/// the pivot drop out, so every round shrinks the range. `scratch` holds n
/// values; both arrays are overwritten.
KW_EXPORT double orderStatistic(double* values, double* scratch, std::size_t n, std::size_t k);

}  // namespace KRV
