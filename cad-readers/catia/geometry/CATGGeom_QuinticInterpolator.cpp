/*
 * Builds B-spline basis matrices and solves for the poles of a quintic curve from points with
 * first and second derivatives. Both matrix builders share one loop over the parameters and differ
 * only in where they put the values: in a column for each pole, or in three columns for each
 * parameter's own poles. With order 2, the compact matrix has the 3x3 blocks that Interpolate
 * solves one by one. This relies on the multiplicities IsHermitePattern accepts, and on one
 * parameter per knot, in knot order.
 */
#include "geometry/CATGGeom_QuinticInterpolator.h"

#include <BSplCLib.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <math_Matrix.hxx>

#include <Eigen/QR>

#include <stdexcept>

namespace ferrox::internal {
namespace {

// The flat knot sequence: each knot as often as its multiplicity says.
TColStd_Array1OfReal FlatKnots(std::span<const double> knots, std::span<const std::int32_t> multiplicities)
{
    if (knots.size() != multiplicities.size() || knots.empty()) {
        throw std::invalid_argument("knots and multiplicities differ in number");
    }
    std::int64_t total = 0;
    for (const std::int32_t multiplicity : multiplicities) {
        if (multiplicity < 1) {
            throw std::invalid_argument("multiplicity below 1");
        }
        total += multiplicity;
    }
    // Knots {0, 1, 2} with multiplicities {6, 3, 6} give 15 entries: six 0s, three 1s and six 2s.
    // The array counts from 1, as BSplCLib expects.
    TColStd_Array1OfReal flat(1, static_cast<int>(total));
    int index = 1;
    for (std::size_t k = 0; k < knots.size(); ++k) {
        for (std::int32_t m = 0; m < multiplicities[k]; ++m) {
            flat(index++) = knots[k];
        }
    }
    return flat;
}

// Evaluates the basis and its derivatives up to order at t; the index of
// the first non-zero basis function (1-based) in first.
void Basis(const TColStd_Array1OfReal& flat, int degree, int order, double t, int& first, math_Matrix& values)
{
    // Here order is the highest derivative wanted; what BSplCLib calls the order of the spline is
    // degree + 1, the number of functions that can be non-zero at t.
    BSplCLib::EvalBsplineBasis(order, degree + 1, flat, t, first, values, false);
}

// A negative column count stands for one column per pole. The fill callback places each
// parameter's values and is told which parameter is the last.
template <class Fill>
Eigen::MatrixXd Generate(std::span<const double> knots, std::span<const std::int32_t> multiplicities, int& poleCount,
                         int degree, int order, std::span<const double> parameters, Eigen::Index columns, Fill fill)
{
    const TColStd_Array1OfReal flat = FlatKnots(knots, multiplicities);
    // For degree 5, 15 flat knots give 15 - 5 - 1 = 9 poles. The count is written before the check
    // below, so the caller's variable has changed even when this throws.
    poleCount = flat.Length() - degree - 1;
    if (degree < 1 || order < 0 || order > degree || poleCount < 1) {
        throw std::invalid_argument("too few knots for the degree");
    }
    // Each parameter takes order + 1 consecutive rows: the value first, then the derivatives in
    // rising order.
    const Eigen::Index rows = static_cast<Eigen::Index>(order + 1) * static_cast<Eigen::Index>(parameters.size());
    Eigen::MatrixXd matrix = Eigen::MatrixXd::Zero(rows, columns < 0 ? poleCount : columns);
    // Rows and columns count from 1 here, unlike the Eigen matrix, and the storage is used again
    // for each parameter.
    math_Matrix values(1, order + 1, 1, degree + 1);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        int first = 0;
        Basis(flat, degree, order, parameters[i], first, values);
        fill(matrix, static_cast<Eigen::Index>(i), first, values, i + 1 == parameters.size());
    }
    return matrix;
}

} // namespace

Eigen::MatrixXd CATGGeom_QuinticInterpolator::GenerateBasisMatrix(std::span<const double> knots,
                                                                  std::span<const std::int32_t> multiplicities,
                                                                  int& poleCount, int degree, int order,
                                                                  std::span<const double> parameters)
{
    return Generate(knots, multiplicities, poleCount, degree, order, parameters, -1,
                    [&](Eigen::MatrixXd& matrix, Eigen::Index i, int first, const math_Matrix& values, bool) {
                        for (int r = 0; r <= order; ++r) {
                            for (int c = 1; c <= degree + 1; ++c) {
                                // Both first and c count from 1 while Eigen columns count from 0,
                                // hence the 2: first 4 and c 1 give column 3.
                                const Eigen::Index column = first + c - 2;
                                if (column < matrix.cols()) {
                                    matrix(r + (order + 1) * i, column) = values(r + 1, c);
                                }
                            }
                        }
                    });
}

Eigen::MatrixXd CATGGeom_QuinticInterpolator::GenerateCompactBasisMatrix(std::span<const double> knots,
                                                                         std::span<const std::int32_t> multiplicities,
                                                                         int& poleCount, int degree, int order,
                                                                         std::span<const double> parameters)
{
    return Generate(knots, multiplicities, poleCount, degree, order, parameters, 3,
                    [&](Eigen::MatrixXd& matrix, Eigen::Index i, int first, const math_Matrix& values, bool last) {
                        // At simple pattern knots first is 1, 4, 7 and so on, which gives offset 0
                        // and fills all three columns. A first of 5 gives offset 1: column 0 stays
                        // zero and two values are taken.
                        const int offset = (first - 1) % 3;
                        // At the end knot the evaluation still covers the six functions of the
                        // last span, and only the last three of them have a value, first or second
                        // derivative there. They are values 4 to 6, so the last parameter starts
                        // at 4.
                        const int start = last ? 4 : 1;
                        for (int r = 0; r <= order; ++r) {
                            for (int m = 0; m < 3 - offset && start + m <= degree + 1; ++m) {
                                matrix(r + (order + 1) * i, offset + m) = values(r + 1, start + m);
                            }
                        }
                    });
}

std::vector<gp_Pnt> CATGGeom_QuinticInterpolator::Interpolate(const Eigen::MatrixXd& matrix,
                                                              std::span<const gp_Pnt> points,
                                                              std::span<const gp_Vec> firstDerivatives,
                                                              std::span<const gp_Vec> secondDerivatives)
{
    // The matrix must hold three rows per point, as order 2 gives, in the order of the points.
    // Sizes that do not match give an empty result instead of an exception.
    if (matrix.cols() != 3 || matrix.rows() != 3 * static_cast<Eigen::Index>(points.size()) ||
        firstDerivatives.size() != points.size() || secondDerivatives.size() != points.size()) {
        return {};
    }
    std::vector<gp_Pnt> poles(3 * points.size());
    for (std::size_t a = 0; a < points.size(); ++a) {
        // No pole is shared between points, so each block is solved alone and the work grows
        // linearly with their number. Point 1 reads rows 3 to 5 and yields poles 3 to 5.
        const Eigen::Matrix3d block = matrix.block<3, 3>(3 * static_cast<Eigen::Index>(a), 0);
        const Eigen::HouseholderQR<Eigen::Matrix3d> qr(block);
        // The three coordinates solved together: one column each.
        Eigen::Matrix3d right;
        for (int coordinate = 1; coordinate <= 3; ++coordinate) {
            // The rows follow those of the block: position, first derivative, second derivative.
            right(0, coordinate - 1) = points[a].Coord(coordinate);
            right(1, coordinate - 1) = firstDerivatives[a].Coord(coordinate);
            right(2, coordinate - 1) = secondDerivatives[a].Coord(coordinate);
        }
        const Eigen::Matrix3d solved = qr.solve(right);
        for (int k = 0; k < 3; ++k) {
            poles[3 * a + k].SetCoord(solved(k, 0), solved(k, 1), solved(k, 2));
        }
    }
    return poles;
}

// Sixfold ends and threefold inner knots give exactly three poles per knot: {6, 3, 6} has 15 flat
// knots and 9 poles for 3 knots. Two knots {6, 6} also pass, with 6 poles and no inner knot to
// check.
bool CATGGeom_QuinticInterpolator::IsHermitePattern(int degree, std::span<const std::int32_t> multiplicities)
{
    // The size is tested before front and back, which must not be called on an empty span.
    if (degree != 5 || multiplicities.size() < 2 || multiplicities.front() != 6 || multiplicities.back() != 6) {
        return false;
    }
    for (std::size_t k = 1; k + 1 < multiplicities.size(); ++k) {
        if (multiplicities[k] != 3) {
            return false;
        }
    }
    return true;
}

} // namespace ferrox::internal
