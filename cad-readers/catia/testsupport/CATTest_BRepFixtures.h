#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "testsupport/CATTest_CgmBRepBuilder.h"

namespace ferrox::internal::test {

// Closed solids written as the topology and geometry entities of a part's
// B-rep: each face's surface, every edge an intersection curve of its two
// p-curves (linked by a linear map) with its ends as points on that curve,
// vertices at those points, loops, one shell, a volume, a lump and a body.
// Each answers the body's id.
class CATTest_BRepFixtures
{
public:
    using SurfaceHook = std::function<std::uint64_t(CgmBRepBuilder&, int face, std::uint64_t surface)>;

    // The box [0, a] x [0, b] x [0, c]: six planes, twelve edges on p-lines.
    // A face's surface can be replaced: the hook is called with the face's
    // index (z = 0, z = c, y = 0, y = b, x = 0, x = a) and its plane's id
    // and answers the id of the surface the face and its p-lines lie on.
    static std::uint64_t AddBox(CgmBRepBuilder& builder, double a, double b, double c,
                                const SurfaceHook& surface = {});
    // The faces of the box [0, a] x [0, b] x [0, c] moved to the corner, for
    // shells of one's own (the ids of its six faces).
    static std::vector<std::uint64_t> AddBoxFaces(CgmBRepBuilder& builder, const CATSchema_MathPoint& corner,
                                                  double a, double b, double c, const SurfaceHook& surface = {});
    // The box 40 x 30 x 20 whose top face (the box's second plane) lies on
    // a flat bicubic NURBS surface over [-margin, 40 + margin] x [-margin,
    // 30 + margin], parametrised as the plane was (x, y), so that the
    // plane's p-lines stay on it; the loops of every face carry their
    // parameter limits. A weight above 0 makes the surface rational, every
    // pole of that weight.
    static std::uint64_t AddNURBSLidBox(CgmBRepBuilder& builder, double margin, double weight = 0.0);
    // A flat bicubic NURBS surface on a plane written before, parametrised
    // as the plane is over its limits widened by the margin; its id.
    static std::uint64_t AddPlaneAsNURBS(CgmBRepBuilder& builder, std::uint64_t plane, double margin);
    // Every loop's limits: the box of its p-lines' parameters, as local
    // values of the first patch (less the first knots) at versions up to
    // 1703 for loops whose p-lines lie on a surface of firstKnots.
    static void SetLoopLimits(CgmBRepBuilder& builder,
                              const std::map<std::uint64_t, std::array<double, 2>>& firstKnots);
    // The box a x b x c shelled to walls of thickness t: one volume of the
    // outer box's shell and the cavity's shell, turned inwards, whose faces
    // lie on procedural offsets by -t of planes on the outer faces.
    static std::uint64_t AddShelledBox(CgmBRepBuilder& builder, double a, double b, double c, double t);
    // The cylinder of radius r about the Z axis from z = 0 to h: two planes
    // with p-circles, a cylinder with p-lines, and one seam edge used twice
    // by the cylinder's loop.
    // With a transformation, every surface is written as the linear
    // transformation of the surface above, and a mirror turns the faces.
    // A side hook replaces the side's surface as the box's hook does (face 0).
    static std::uint64_t AddCylinder(CgmBRepBuilder& builder, double r, double h,
                                     const CATSchema_MathTransformation* transformation = nullptr,
                                     const SurfaceHook& side = {});
    // The box [0, a] x [0, b] x [0, c] with its long edge at y = b, z = c
    // rounded to radius r: six planes and a fillet surface over a generic
    // fillet of a rolling ball (the spine along X), whose sections are full
    // quarter arcs (type 0) or, with halfSections, their first halves
    // (type 3); the arcs at the ends are p-circles on the side planes. The
    // fillet is face 0 of the shell.
    static std::uint64_t AddFilletedBox(CgmBRepBuilder& builder, double a, double b, double c, double r,
                                        bool halfSections = false);
    // The plate [0, a] x [0, a] x [0, h] with holes x holes vertical through
    // holes of radius r at the pitch, centred on the plate, and its four
    // vertical outer edges rounded to the fillet radius: planes below, above
    // and at the sides (the two large ones holding every hole's circle as a
    // p-circle), quarter cylinders at the corners, and per hole a cylinder
    // with its seam.
    static std::uint64_t AddHolePlate(CgmBRepBuilder& builder, double a, double h, int holes, double pitch, double r,
                                      double filletRadius);
    // The hemisphere of radius r over the XY plane: a rational quadratic
    // NURBS quarter arc from (r, 0, 0) to the pole (0, 0, r) revolved once
    // about Z (the file's u along the arc, v the angle; with k = -1 the arc
    // runs from the pole and the revolution reverses it), and the disc on a
    // plane with a p-circle; the pole edge is degenerate (a p-line of the
    // revolution at the pole, its one vertex at both ends).
    static std::uint64_t AddHemisphere(CgmBRepBuilder& builder, double r, double k = 1.0);
    // A rail's point, first and second derivative at a parameter in [0, 1].
    using Rail = std::function<std::array<double, 9>(double t)>;
    // The open strip between two quintic rails: one face on a generic ruled
    // surface sampled at the knots 0, 0.5, 1 (multiplicities 6, 3, 6), its
    // cross parameter 0 on the first rail and 2 on the second, its range
    // asked up to vMax (beyond 2: extended); the face over [0, 1] x [0, 2],
    // each edge a p-line of the surface alone. A shell of one face.
    static std::uint64_t AddRuledStrip(CgmBRepBuilder& builder, const Rail& first, const Rail& second,
                                       double vMax = 2.0);
    // The strip swept by a quintic profile along a direction: one face on a
    // tabulated cylinder over a spline curve with second vectors, sampled
    // from the profile at the knots 0, 0.5, 1 (multiplicities 6, 3, 6), the
    // face over [0, 1] x [0, height], each edge a p-line of the surface
    // alone. A shell of one face.
    static std::uint64_t AddTabulatedStrip(CgmBRepBuilder& builder, const Rail& profile,
                                           const CATSchema_MathDirection& direction, double height);
    // The tube of radii R and r about the Z axis from z = 0 to h: the outer
    // face on the revolution of the line x = R, the inner face on an offset
    // surface (its own geometry a cylinder of radius r) whose second linked
    // surface is that revolution, or with nested, an offset of 1 of it;
    // the annuli on planes with p-circles.
    static std::uint64_t AddTube(CgmBRepBuilder& builder, double R, double r, double h, bool nested = false);
};

} // namespace ferrox::internal::test
