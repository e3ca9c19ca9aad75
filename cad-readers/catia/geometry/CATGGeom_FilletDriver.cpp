// The driver of generic fillets: circular sections sampled at the spine's
// knots (arc start P1, arc end P2, centre C and opening angle theta, with
// their first and second derivatives along the spine) rebuilt as a rational
// surface, quintic Hermite along the spine and two rational quadratic arcs
// across (each half of the section one Bezier span). The end columns of each
// half interpolate the arc's end points exactly; its middle column is solved
// so that the half's middle curve passes through the arcs' midpoints with
// their spine derivatives.
#include <Eigen/QR>

#include <cmath>
#include <vector>

#include "geometry/CATGGeom_3dCurveDriver.h"
#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATGGeom_QuinticInterpolator.h"
#include "geometry/CATG_Driver.h"
#include "kit/Algo/Algo_MakeBSplineHelper.h"
#include "kit/Generator/BaseGGeom_MDSurface.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {
namespace {

// A point or angle with its first and second spine derivatives.
struct Jet
{
    gp_XYZ value;
    gp_XYZ first;
    gp_XYZ second;
};

struct AngleJet
{
    double value = 0.0;
    double first = 0.0;
    double second = 0.0;
};

struct Section
{
    Jet p1;
    Jet p2;
    Jet centre;
    AngleJet theta;
};

// The arc's midpoint Q = C + (P1 + P2 - 2C) / (2 cos(theta / 2)) with its
// spine derivatives by the chain rule.
Jet Midpoint(const Section& s)
{
    const double c = std::cos(s.theta.value / 2.0);
    const double t = std::tan(s.theta.value / 2.0);
    const double g = 0.5 / c;
    const double dg = 0.25 * t / c;                      // dg / dtheta
    const double ddg = 0.125 / c * (t * t + 1.0 / (c * c)); // d2g / dtheta2
    const double g1 = dg * s.theta.first;
    const double g2 = ddg * s.theta.first * s.theta.first + dg * s.theta.second;
    const gp_XYZ v = s.p1.value + s.p2.value - 2.0 * s.centre.value;
    const gp_XYZ v1 = s.p1.first + s.p2.first - 2.0 * s.centre.first;
    const gp_XYZ v2 = s.p1.second + s.p2.second - 2.0 * s.centre.second;
    return {s.centre.value + g * v, s.centre.first + g * v1 + g1 * v,
            s.centre.second + g * v2 + 2.0 * g1 * v1 + g2 * v};
}

// P2 turned about C by a further theta: P3 = 2C + 2 cos(theta) (P2 - C) - P1.
Jet Mirrored(const Section& s)
{
    const double c = std::cos(s.theta.value);
    const double n = std::sin(s.theta.value);
    const double t1 = s.theta.first;
    const double t2 = s.theta.second;
    const gp_XYZ d = s.p2.value - s.centre.value;
    const gp_XYZ d1 = s.p2.first - s.centre.first;
    const gp_XYZ d2 = s.p2.second - s.centre.second;
    return {2.0 * s.centre.value + 2.0 * c * d - s.p1.value,
            2.0 * s.centre.first + 2.0 * c * d1 - 2.0 * n * t1 * d - s.p1.first,
            2.0 * s.centre.second + 2.0 * c * d2 - 4.0 * n * t1 * d1 - 2.0 * (c * t1 * t1 + n * t2) * d - s.p1.second};
}

// One half of the cross-section: its three columns of poles (start of the
// half arc, middle, end) and their weights, one row per spine pole.
struct FilletHalf
{
    std::vector<gp_Pnt> columns[3];
    std::vector<double> middleWeights;
};

std::vector<gp_Pnt> EndColumn(const Eigen::MatrixXd& compact, const std::vector<Section>& sections, bool start)
{
    std::vector<gp_Pnt> points;
    std::vector<gp_Vec> first;
    std::vector<gp_Vec> second;
    for (const Section& s : sections) {
        const Jet& jet = start ? s.p1 : s.p2;
        points.emplace_back(jet.value);
        first.emplace_back(jet.first);
        second.emplace_back(jet.second);
    }
    return CATGGeom_QuinticInterpolator::Interpolate(compact, points, first, second);
}

// Builds one half from sections already adjusted to it; false when a
// section's arc has no finite middle pole.
bool BuildHalf(const std::vector<Section>& sections, const Eigen::MatrixXd& basis, const Eigen::MatrixXd& compact,
               const Eigen::RowVector3d& cross, int poleCount, FilletHalf& half)
{
    half.columns[0] = EndColumn(compact, sections, true);
    half.columns[2] = EndColumn(compact, sections, false);
    if (static_cast<int>(half.columns[0].size()) < poleCount || static_cast<int>(half.columns[2].size()) < poleCount) {
        return false;
    }
    half.middleWeights.assign(static_cast<std::size_t>(poleCount), 1.0);
    std::vector<gp_XYZ> middles;
    std::vector<Jet> midpoints;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const Section& s = sections[k];
        const double w = std::cos(s.theta.value / 2.0);
        if (!(w > 1e-9)) {
            return false;
        }
        middles.push_back(s.centre.value + (s.p1.value + s.p2.value - 2.0 * s.centre.value) / (2.0 * w * w));
        midpoints.push_back(Midpoint(s));
        for (std::size_t r = 3 * k; r < 3 * k + 3 && r < half.middleWeights.size(); ++r) {
            half.middleWeights[r] = w;
        }
    }
    // Rows 3k, 3k + 1, 3k + 2: the weighted middle column's value and spine
    // derivatives at knot k. The value is W M; the derivatives are those
    // that make the half's middle curve S = (b0 A + b1 X + b2 B) / D,
    // D = b0 + b2 + b1 W, follow the midpoint Q: b1 X' = Q' D + Q D' - b0 A'
    // - b2 B' and b1 X'' = Q'' D + 2 Q' D' + Q D'' - b0 A'' - b2 B''.
    const Eigen::Index n = poleCount;
    Eigen::MatrixXd system = basis;
    for (Eigen::Index i = 0; i < n; ++i) {
        system.col(i) *= half.middleWeights[static_cast<std::size_t>(i)];
    }
    Eigen::VectorXd weights(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        weights(i) = half.middleWeights[static_cast<std::size_t>(i)];
    }
    const Eigen::VectorXd w = basis * weights; // W, W', W'' per knot
    const double b0 = cross(0), b1 = cross(1), b2 = cross(2);
    Eigen::MatrixXd right(system.rows(), 3);
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const Eigen::Index row = 3 * static_cast<Eigen::Index>(k);
        const double d0 = b0 + b2 + b1 * w(row);
        const double d1 = b1 * w(row + 1);
        const double d2 = b1 * w(row + 2);
        const Jet& q = midpoints[k];
        const Section& s = sections[k];
        const gp_XYZ value = w(row) * middles[k];
        const gp_XYZ first = (q.first * d0 + q.value * d1 - b0 * s.p1.first - b2 * s.p2.first) / b1;
        const gp_XYZ second =
            (q.second * d0 + 2.0 * d1 * q.first + q.value * d2 - b0 * s.p1.second - b2 * s.p2.second) / b1;
        for (int c = 0; c < 3; ++c) {
            right(row, c) = value.Coord(c + 1);
            right(row + 1, c) = first.Coord(c + 1);
            right(row + 2, c) = second.Coord(c + 1);
        }
    }
    const Eigen::MatrixXd solved = system.householderQr().solve(right);
    half.columns[1].resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        half.columns[1][static_cast<std::size_t>(i)] = gp_Pnt(solved(i, 0), solved(i, 1), solved(i, 2));
        if (!CATGGeom_Helper::Finite({solved(i, 0), solved(i, 1), solved(i, 2)})) {
            return false;
        }
    }
    return true;
}

} // namespace

// A fillet surface of type 3 says the stored sections are the first half of
// each cross-section; the second half is their mirror about the arc's end.
// The spine's interior multiplicities are taken as 3 (on a copy: the entity
// stays as it was read). Sections that do not match the spine's knots, a
// spine off the quintic Hermite ends, values that are not finite and arcs
// of half a turn or more fail the surface with its message.
template <>
void CATG_Driver<CATSchema_GenericFillet>::Paste(const CATSchema_GenericFillet& fillet,
                                                 Handle(Standard_Transient)& result, Base_GDriverContext& context)
{
    const auto fail = [&] { CATG_Report(context, &fillet, "Failed to convert surface"); };
    const auto* filletContext = dynamic_cast<const CATGGeom_FilletContext*>(&context);
    const bool halfSections = filletContext != nullptr && filletContext->FilletType() == 3;
    const CATSchema_KnotVector& spine = fillet.sectionKnots;
    const std::size_t count = spine.knots.size();
    std::vector<std::int32_t> multiplicities = spine.multiplicities;
    for (std::size_t k = 1; k + 1 < multiplicities.size(); ++k) {
        multiplicities[k] = 3;
    }
    const double r = fillet.value1;
    const double length = fillet.value4;
    bool usable = count >= 2 && multiplicities.size() == count &&
                  CATGGeom_QuinticInterpolator::IsHermitePattern(spine.degree, multiplicities) &&
                  fillet.list1.size() == 10 * count && fillet.list2.size() == 10 * count &&
                  fillet.list3.size() == 10 * count &&
                  CATGGeom_Helper::Finite({fillet.vMin, fillet.vMax, r, length});
    for (std::size_t k = 0; usable && k < count; ++k) {
        usable = std::isfinite(spine.knots[k]) && (k == 0 || spine.knots[k - 1] < spine.knots[k]);
        for (std::size_t i = 0; usable && i < 10; ++i) {
            usable = CATGGeom_Helper::Finite(
                {fillet.list1[10 * k + i], fillet.list2[10 * k + i], fillet.list3[10 * k + i]});
        }
    }
    double lo = 0.0;
    double hi = halfSections ? 2.0 * r : r;
    if (std::abs(fillet.vMin) < 1e-7 && std::abs(fillet.vMax - length) < 1e-7) {
        lo = fillet.vMin;
        hi = fillet.vMax;
    }
    if (!usable || !(lo < hi)) {
        fail();
        return;
    }
    const double m = 0.5 * (lo + hi);

    std::vector<Section> sections(count);
    for (std::size_t k = 0; k < count; ++k) {
        const auto jet = [&](std::size_t at) {
            const std::size_t i = 10 * k + at;
            return Jet{{fillet.list1[i], fillet.list1[i + 1], fillet.list1[i + 2]},
                       {fillet.list2[i], fillet.list2[i + 1], fillet.list2[i + 2]},
                       {fillet.list3[i], fillet.list3[i + 1], fillet.list3[i + 2]}};
        };
        sections[k] = {jet(0), jet(3), jet(6),
                       {fillet.list1[10 * k + 9], fillet.list2[10 * k + 9], fillet.list3[10 * k + 9]}};
    }

    int poleCount = 0;
    const Eigen::MatrixXd basis =
        CATGGeom_QuinticInterpolator::GenerateBasisMatrix(spine.knots, multiplicities, poleCount, 5, 2, spine.knots);
    const Eigen::MatrixXd compact = CATGGeom_QuinticInterpolator::GenerateCompactBasisMatrix(
        spine.knots, multiplicities, poleCount, 5, 2, spine.knots);
    FilletHalf halves[2];
    for (int side = 0; side < 2; ++side) {
        const double halfLo = side == 0 ? lo : m;
        const double halfHi = side == 0 ? m : hi;
        int crossPoles = 0;
        const std::vector<double> crossKnots{halfLo, halfHi};
        const std::vector<std::int32_t> crossMultiplicities{3, 3};
        const std::vector<double> middle{0.5 * (halfLo + halfHi)};
        const Eigen::MatrixXd crossRow = CATGGeom_QuinticInterpolator::GenerateBasisMatrix(
            crossKnots, crossMultiplicities, crossPoles, 2, 0, middle);
        std::vector<Section> adjusted = sections;
        for (Section& s : adjusted) {
            if (!halfSections) {
                const Jet q = Midpoint(s);
                s.theta = {s.theta.value / 2.0, s.theta.first / 2.0, s.theta.second / 2.0};
                (side == 0 ? s.p2 : s.p1) = q;
            } else if (side == 1) {
                const Jet p3 = Mirrored(s);
                s.p1 = s.p2;
                s.p2 = p3;
            }
        }
        if (!BuildHalf(adjusted, basis, compact, crossRow.row(0), poleCount, halves[side])) {
            fail();
            return;
        }
    }

    const double d = 9.999999999999999e-9;
    const std::vector<double> crossKnots{lo, m - d, m + d, hi};
    const std::vector<std::int32_t> crossMultiplicities{3, 1, 1, 3};
    Base_Array2D<gp_Pnt> poles(static_cast<std::size_t>(poleCount), 5);
    Base_Array2D<double> weights(static_cast<std::size_t>(poleCount), 5);
    for (std::size_t u = 0; u < poles.Rows(); ++u) {
        const gp_Pnt row[5] = {halves[0].columns[0][u], halves[0].columns[1][u], halves[0].columns[2][u],
                               halves[1].columns[1][u], halves[1].columns[2][u]};
        const double rowWeights[5] = {1.0, halves[0].middleWeights[u], 1.0, halves[1].middleWeights[u], 1.0};
        for (std::size_t v = 0; v < 5; ++v) {
            poles(u, v) = row[v];
            weights(u, v) = rowWeights[v];
        }
    }
    const Handle(Geom_BSplineSurface) surface = Algo_MakeBSplineHelper::MakeBSplineSurface(
        5, 2, poles, weights, spine.knots, crossKnots, multiplicities, crossMultiplicities, -1.0);
    if (surface.IsNull()) {
        fail();
        return;
    }
    result = new BaseGGeom_MDSurface(ModelData_Factory::Create(Handle(Geom_Surface)(surface)));
}

} // namespace ferrox::internal
