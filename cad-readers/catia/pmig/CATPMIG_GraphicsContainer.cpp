/*
 * Draws the end symbols of leaders and dimension lines and tells the caller how much of the line
 * to cut off. Each operation takes its size from the display parameters, works out the outline in
 * 2D around the symbol point, and hands lines, circles, boxes or triangles to the base container.
 * Hollow outlines generally return a distance, so that the line does not run through them; open,
 * filled and symmetric symbols return 0. A type that an operation does not handle draws nothing
 * and also returns 0.
 */
#include "pmig/CATPMIG_GraphicsContainer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ferrox::internal {

namespace {


// A plain pair for intermediate results, which unlike a direction may have any length, zero
// included.
struct Vec
{
    double x;
    double y;
};

// Divided by its length unless that is below the smallest normal number.
Vec Normalised(Vec v)
{
    const double length = std::hypot(v.x, v.y);
    return length > DBL_MIN ? Vec{v.x / length, v.y / length} : v;
}

// Counter-clockwise for a positive angle in radians.
Vec Rotated(Vec v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// The two wing ends of an arrow head at P pointing along D.
std::pair<ModelData_Point2d, ModelData_Point2d> Wings(const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                      const CATPMIG_StandardProvider::ArrowParameters& arrow)
{
    const Vec back = Normalised({-d.X(), -d.Y()});
    // The stored angle is the full opening in degrees, so dividing by 360 rather than 180 gives
    // half of it in radians: 30 becomes about 0.262, which is 15 degrees on either side of the
    // axis.
    const double half = arrow.angle * M_PI / 360.0;
    const Vec d1 = Rotated(back, half);
    const Vec d2 = Rotated(back, -half);
    return {ModelData_Point2d(p.X() + arrow.length * d1.x, p.Y() + arrow.length * d1.y),
            ModelData_Point2d(p.X() + arrow.length * d2.x, p.Y() + arrow.length * d2.y)};
}

} // namespace

void CATPMIG_GraphicsContainer::DrawArrowHead(CATPMIG_StandardProvider::ArrowType type, const ModelData_Point2d& p,
                                              const ModelData_Direction2d& d, const CATPMIG_DisplayInfo& info)
{
    const auto [q1, q2] = Wings(p, d, info.GetArrowParameters(type));
    // The filled head is a single triangle with its tip at P; the others are two strokes from the
    // tip, and the symmetric and closed types add the base between the wing ends.
    if (type == CATPMIG_StandardProvider::FilledArrow) {
        AddFilledTriangle(q1, p, q2);
        return;
    }
    AddLine(p, q1);
    AddLine(p, q2);
    if (type == CATPMIG_StandardProvider::SymetricArrow || type == CATPMIG_StandardProvider::ClosedArrow) {
        AddLine(q1, q2);
    }
}

double CATPMIG_GraphicsContainer::AddArrowSymbol(CATPMIG_StandardProvider::ArrowType type,
                                                 const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                 const CATPMIG_DisplayInfo& info)
{
    switch (type) {
    case CATPMIG_StandardProvider::SimpleArrow:
    case CATPMIG_StandardProvider::SymetricArrow:
    case CATPMIG_StandardProvider::FilledArrow:
        DrawArrowHead(type, p, d, info);
        return 0.0;
    case CATPMIG_StandardProvider::ClosedArrow: {
        DrawArrowHead(type, p, d, info);
        const auto [q1, q2] = Wings(p, d, info.GetArrowParameters(type));
        // The line must stop at the middle of the base, which lies the arrow length times the
        // cosine of the half angle behind the tip: length 4 with a 60 degree opening gives about
        // 3.46.
        return std::hypot((q1.X() + q2.X()) / 2.0 - p.X(), (q1.Y() + q2.Y()) / 2.0 - p.Y());
    }
    case CATPMIG_StandardProvider::DoubleArrow:
    case CATPMIG_StandardProvider::DoubleFilledArrow: {
        // The double entry only spaces the two heads; both are drawn with
        // the single head's sizes.
        const auto [q1, q2] = Wings(p, d, info.GetArrowParameters(type));
        // The second head's tip sits at the middle of the base that the double entry's wings would
        // span, behind the first head and pointing the same way.
        const ModelData_Point2d m((q1.X() + q2.X()) / 2.0, (q1.Y() + q2.Y()) / 2.0);
        const auto head = type == CATPMIG_StandardProvider::DoubleArrow ? CATPMIG_StandardProvider::SimpleArrow
                                                                         : CATPMIG_StandardProvider::FilledArrow;
        DrawArrowHead(head, p, d, info);
        DrawArrowHead(head, m, d, info);
        return 0.0;
    }
    }
    return 0.0;
}

double CATPMIG_GraphicsContainer::AddCircleSymbol(CATPMIG_StandardProvider::CircleType type,
                                                  const ModelData_Point2d& p, const CATPMIG_DisplayInfo& info)
{
    // The standard stores a diameter.
    const double r = info.GetCircleParameters(type) / 2.0;
    const ModelData_Point c = Make3d(p);
    switch (type) {
    case CATPMIG_StandardProvider::SymetricCircle:
        // Drawn like the plain circle, but the line is not shortened and runs on to the centre.
        AddCircle(c, r, 0.0, 2.0 * M_PI);
        return 0.0;
    case CATPMIG_StandardProvider::Circle:
        AddCircle(c, r, 0.0, 2.0 * M_PI);
        return r;
    case CATPMIG_StandardProvider::FilledCircle:
        AddFilledCircle(c, r);
        return 0.0;
    case CATPMIG_StandardProvider::CrossCircle:
        AddCircle(c, r, 0.0, 2.0 * M_PI);
        // The radius divided by the square root of 2 is half the side of the square inscribed in
        // the circle.
        AddCross(c, r / 1.4142135623730951);
        return r;
    }
    return 0.0;
}

double CATPMIG_GraphicsContainer::AddCrossSymbol(CATPMIG_StandardProvider::CrossType type,
                                                 const ModelData_Point2d& p, const CATPMIG_DisplayInfo& info)
{
    const double s = info.GetCrossParameters(type);
    if (type == CATPMIG_StandardProvider::Cross) {
        AddCross(Make3d(p), s);
    } else if (type == CATPMIG_StandardProvider::Plus) {
        // The plus spans the full size, half of it on either side of P. Neither cross type
        // shortens the line.
        const double h = s / 2.0;
        AddLine(ModelData_Point2d(p.X(), p.Y() + h), ModelData_Point2d(p.X(), p.Y() - h));
        AddLine(ModelData_Point2d(p.X() + h, p.Y()), ModelData_Point2d(p.X() - h, p.Y()));
    }
    return 0.0;
}

double CATPMIG_GraphicsContainer::AddSquareSymbol(CATPMIG_StandardProvider::SquareType type,
                                                  const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                  const CATPMIG_DisplayInfo& info)
{
    const double h = info.GetSquareParameters(type) / 2.0;
    // The square stays parallel to the axes whatever the direction; D only affects the shortening.
    const ModelData_Box2d box(ModelData_Point2d(p.X() - h, p.Y() - h), ModelData_Point2d(p.X() + h, p.Y() + h));
    if (type == CATPMIG_StandardProvider::BlackFilledSquare) {
        AddFilledBox(box);
        return 0.0;
    }
    if (type != CATPMIG_StandardProvider::WhiteFilledSquare) {
        return 0.0;
    }
    AddBox(box);
    // Finds the distance from the centre to the square's outline along D. The line leaves through
    // whichever pair of sides it reaches first, hence the smaller quotient: with a half side of 2
    // and D (0.6, 0.8) that is 2 / 0.8 = 2.5. Along an axis the distance is the half side itself,
    // and returning early avoids dividing by a value near zero.
    const double a = std::atan2(d.Y(), d.X());
    const double c = std::fabs(std::cos(a));
    const double s = std::fabs(std::sin(a));
    if (s < 1e-7 || c < 1e-7) {
        return h;
    }
    return h * std::min(1.0 / c, 1.0 / s);
}

double CATPMIG_GraphicsContainer::AddTriangleSymbol(CATPMIG_StandardProvider::TriangleType type,
                                                    const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                    const CATPMIG_DisplayInfo& info)
{
    const double s = info.GetTriangleParameters(type);
    // The height of an equilateral triangle of side s, that is s times half the square root of 3:
    // side 4 gives about 3.46.
    const double t = s * 0.8660254037844387;
    // D turned by 90 degrees with the cosine as the Part's geometry library
    // computes it, not exactly zero.
    constexpr double cos90 = 6.123233995736766e-17;
    const Vec n{cos90 * d.X() - d.Y(), cos90 * d.Y() + d.X()};
    const ModelData_Point2d b1(p.X() - s / 2.0 * n.x, p.Y() - s / 2.0 * n.y);
    const ModelData_Point2d b2(p.X() + s / 2.0 * n.x, p.Y() + s / 2.0 * n.y);
    // The base is centred on P and the apex lies behind it, against D, so a line arriving along D
    // meets the apex first and is shortened by the full height.
    const ModelData_Point2d apex(p.X() - t * d.X(), p.Y() - t * d.Y());
    if (type == CATPMIG_StandardProvider::FilledTriangle) {
        AddFilledTriangle(b1, b2, apex);
        return 0.0;
    }
    if (type == CATPMIG_StandardProvider::Triangle) {
        AddTriangle(b1, b2, apex);
        return t;
    }
    return 0.0;
}

double CATPMIG_GraphicsContainer::AddWaveSymbol(const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                                const CATPMIG_DisplayInfo& info)
{
    // The standard gives a diameter, and half of it is passed on.
    AddWave(p, d, info.GetWaveParameters() / 2.0);
    return 0.0;
}

} // namespace ferrox::internal
