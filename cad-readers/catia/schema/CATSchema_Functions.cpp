/*
 * Evaluates parameter maps and one-variable functions with their first derivatives. Both
 * directions of the set-of-points map go through one table lookup with source and target swapped,
 * while the linear map uses a formula and its inverse. The combination function sums its members
 * through their own D0 and D1, so combinations may nest.
 */
#include "schema/CATSchema_Functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ferrox::internal {

namespace {

// Marks a lookup without an answer; callers must compare against it, because ok stays untouched on
// that path.
constexpr double theNoValue = std::numeric_limits<double>::max();

// A tie keeps the earlier entry. An empty table also yields 0, so the caller must check for
// entries before indexing.
std::size_t Nearest(const std::vector<double>& table, double x)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (std::abs(table[i] - x) < std::abs(table[best] - x)) {
            best = i;
        }
    }
    return best;
}

// The lookup from source table s to target table t, with the source and
// target ranges for values outside the tables. Tables of unequal length are
// used up to the shorter one.
double Lookup(const std::vector<double>& sourceTable, const std::vector<double>& targetTable, const double rs[2],
              const double rt[2], bool decreasing, bool& ok, double x, double tolerance)
{
    // Cutting the source to the common length keeps every index found in it valid for the target
    // too.
    const std::size_t n = std::min(sourceTable.size(), targetTable.size());
    const std::vector<double> s(sourceTable.begin(), sourceTable.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<double>& t = targetTable;
    if (n != 0) {
        const std::size_t i = Nearest(s, x);
        // A hit on an entry returns its partner without setting ok, which only interpolation does.
        if (std::abs(s[i] - x) <= 1e-9) {
            return t[i];
        }
        const double s0 = s.front();
        const double sn = s.back();
        if (x > std::min(s0, sn) && x < std::max(s0, sn)) {
            std::size_t k = 0;
            bool found = false;
            // The scan direction follows the source order, so that k is the upper index of the
            // interval holding x.
            if (s0 > sn) {
                for (std::size_t j = 1; j < n && !found; ++j) {
                    if (x > s[j]) {
                        k = j;
                        found = true;
                    }
                }
            } else {
                for (std::size_t j = 1; j < n && !found; ++j) {
                    if (x < s[j]) {
                        k = j;
                        found = true;
                    }
                }
            }
            if (found) {
                ok = true;
                // With s = {0, 10}, t = {100, 200} and x = 4, k is 1 and the result is 200 + 0.6 *
                // (100 - 200) = 140.
                return t[k] + (x - s[k]) / (s[k - 1] - s[k]) * (t[k - 1] - t[k]);
            }
        }
    }
    const double g = std::abs(rs[1] - x);
    const double h = std::abs(rs[0] - x);
    if (std::abs(tolerance) >= std::min(g, h)) {
        // A decreasing target table swaps the ends: with source range 0 to 10, x = 10.005 and
        // tolerance 0.01, the result is rt[1] normally but rt[0] when decreasing.
        return rt[((g < h) != decreasing) ? 1 : 0];
    }
    if (n == 0) {
        return theNoValue;
    }
    if (x >= s.front() && x <= s.back()) {
        return theNoValue;
    }
    const std::size_t i = Nearest(s, x);
    // Last resort: an entry within ten tolerances still answers with its partner, not
    // extrapolated.
    if (std::abs(s[i] - x) <= std::abs(10.0 * tolerance)) {
        return t[i];
    }
    return theNoValue;
}

} // namespace

double CATSchema_MapX::TransformParamFrom(double x, bool&) const
{
    return x;
}

double CATSchema_MapX::TransformParamTo(double x, bool&) const
{
    return x;
}

double CATSchema_LinearMapX::TransformParamTo(double x, bool&) const
{
    return x * factor + offset;
}

double CATSchema_LinearMapX::TransformParamFrom(double x, bool&) const
{
    return (x - offset) / factor;
}

double CATSchema_SetOfPointsMapX::TransformParamFrom(double x, bool& ok) const
{
    const double rangeA[2] = {rangeAFirst, rangeASecond};
    const double rangeB[2] = {rangeBFirst, rangeBSecond};
    const bool decreasing = !tableB.empty() && tableB.front() > tableB.back();
    return Lookup(tableA, tableB, rangeA, rangeB, decreasing, ok, x, tolerance);
}

double CATSchema_SetOfPointsMapX::TransformParamTo(double x, bool& ok) const
{
    const double rangeA[2] = {rangeAFirst, rangeASecond};
    const double rangeB[2] = {rangeBFirst, rangeBSecond};
    // Table B is the source here but still decides the flag, since opposite order pairs opposite
    // range ends in either direction.
    const bool decreasing = !tableB.empty() && tableB.front() > tableB.back();
    return Lookup(tableB, tableA, rangeB, rangeA, decreasing, ok, x, tolerance);
}

double CATSchema_PolynomFunctionX::D0(double x) const
{
    double value = 0.0;
    // Horner's scheme from the highest coefficient: {1, 2, 3} at x = 2 runs 3, 8, 17. The vector's
    // length sets the degree used, and an empty one gives 0.
    for (std::size_t i = coefficients.size(); i-- > 0;) {
        value = value * x + coefficients[i];
    }
    return value;
}

double CATSchema_PolynomFunctionX::D1(double x) const
{
    double value = 0.0;
    // Stops before index 0, as the constant has no slope: {1, 2, 3} at x = 2 runs 6, 14.
    for (std::size_t i = coefficients.size(); i-- > 1;) {
        value = value * x + double(i) * coefficients[i];
    }
    return value;
}

double CATSchema_ArctanCosFunctionX::D0(double x) const
{
    return a * std::atan(b * std::cos(c * x + d));
}

double CATSchema_ArctanCosFunctionX::D1(double x) const
{
    // This is b times the cosine, the arctangent's argument, not b * c; its square forms the chain
    // rule's denominator.
    const double bc = b * std::cos(c * x + d);
    return -a * b * c * std::sin(c * x + d) / (1.0 + bc * bc);
}

double CATSchema_CombinationFunctionX::D0(double x) const
{
    double value = 0.0;
    for (std::size_t i = 0; i < functions.size() && i < weights.size(); ++i) {
        // A null member is skipped with its weight, so later pairs keep their index.
        if (functions[i]) {
            value += weights[i] * functions[i]->D0(x);
        }
    }
    return value;
}

double CATSchema_CombinationFunctionX::D1(double x) const
{
    double value = 0.0;
    for (std::size_t i = 0; i < functions.size() && i < weights.size(); ++i) {
        if (functions[i]) {
            value += weights[i] * functions[i]->D1(x);
        }
    }
    return value;
}

} // namespace ferrox::internal
