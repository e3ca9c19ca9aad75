#pragma once

#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <Eigen/Dense>

#include <cstdint>
#include <span>
#include <vector>

namespace ferrox::internal {

// B-spline poles from values and derivatives given at parameters. With
// degree 5 and knots of multiplicity 6 at the ends and 3 inside, the value
// and first and second derivatives at each knot depend on three poles only,
// so each point's three conditions fix its own three poles (quintic Hermite
// interpolation with C2 data).
class CATGGeom_QuinticInterpolator
{
public:
    // One block of (order + 1) rows per parameter (row r of a block: the
    // r-th derivative of every basis function there), one column per pole;
    // poleCount receives the sum of the multiplicities less degree + 1. A
    // parameter on an inner knot is taken on the span that begins there,
    // the last knot on the last span.
    static Eigen::MatrixXd GenerateBasisMatrix(std::span<const double> knots, std::span<const std::int32_t> multiplicities,
                                               int& poleCount, int degree, int order,
                                               std::span<const double> parameters);
    // The same rows with three columns: those of the three consecutive
    // poles a parameter's value and derivatives depend on (the first three
    // basis functions of its span, the last three for the last parameter).
    static Eigen::MatrixXd GenerateCompactBasisMatrix(std::span<const double> knots,
                                                      std::span<const std::int32_t> multiplicities, int& poleCount,
                                                      int degree, int order, std::span<const double> parameters);
    // Three poles per point from a compact matrix of order 2: point a's
    // 3 x 3 block, factorised once, solved for x, y and z. Empty when the
    // matrix has not three rows per point or the derivative lists differ in
    // length from the points.
    static std::vector<gp_Pnt> Interpolate(const Eigen::MatrixXd& matrix, std::span<const gp_Pnt> points,
                                           std::span<const gp_Vec> firstDerivatives,
                                           std::span<const gp_Vec> secondDerivatives);

    // True when a spline of this degree and these multiplicities is one the
    // interpolator solves without singular blocks: degree 5, at least two
    // knots, multiplicities 6, 3, ..., 3, 6.
    static bool IsHermitePattern(int degree, std::span<const std::int32_t> multiplicities);
};

} // namespace ferrox::internal
