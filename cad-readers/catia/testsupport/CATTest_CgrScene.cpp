/*
 * Builds tessellation payloads in memory by driving one CATTest_UvrWriter from the root bag
 * inward. Payload turns the box's corners into positions, compression codes and normals that run
 * in parallel, then writes the scene, in which a later bag reuses the box saved by an earlier one.
 * MeshPayload sends a caller's mesh through the same position coding. The writer is called in
 * stream order, and the counts handed to it have to match the slots, levels and sets that follow.
 */
#include "testsupport/CATTest_CgrScene.h"

#include <cmath>

#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal::test {

namespace {

using Point = std::array<float, 3>;

// The box's faces as corners (bit 0: x, bit 1: y, bit 2: z), each face
// starting where the one before ended, so that positions repeat.
constexpr int Faces[6][4] = {{0, 1, 3, 2}, {2, 3, 7, 6}, {6, 7, 5, 4}, {4, 5, 1, 0}, {0, 4, 6, 2}, {1, 5, 7, 3}};
constexpr Point Axes[6] = {{0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};

Point Corner(int c)
{
    return {(c & 1) != 0 ? 10.0F : 0.0F, (c & 2) != 0 ? 20.0F : 0.0F, (c & 4) != 0 ? 30.0F : 0.0F};
}

// The code that stores the fewest values.
int CodeOf(const Point& p, const Point* previous)
{
    if (previous == nullptr) {
        return 0;
    }
    const Point& q = *previous;
    if (p == q) {
        return 1;
    }
    if (p[0] == q[0] && p[1] == q[1]) {
        return 2;
    }
    return p[0] == q[0] ? 3 : 0;
}

} // namespace

// Corners are not shared between faces: face f owns positions 4f to 4f + 3, which Payload relies
// on when it divides an index by 4.
std::vector<std::array<float, 3>> CATTest_CgrScene::BoxPositions()
{
    std::vector<Point> points;
    for (const auto& face : Faces) {
        for (const int corner : face) {
            points.push_back(Corner(corner));
        }
    }
    return points;
}

std::vector<std::uint8_t> CATTest_CgrScene::Payload(int streamKind, std::uint32_t version)
{
    const auto points = BoxPositions();
    std::vector<int> codes;
    std::vector<Point> normals;
    for (std::size_t i = 0; i < points.size(); ++i) {
        codes.push_back(CodeOf(points[i], i == 0 ? nullptr : &points[i - 1]));
        // Two corners of each face carry its axis (codes 6 to 11), two a
        // tilted normal (codes 0 to 5).
        Point n = Axes[i / 4];
        if (i % 4 >= 2) {
            const int k = (static_cast<int>(i / 4) + 1) % 3;
            n[k] += 0.25F;
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            n = {n[0] / length, n[1] / length, n[2] / length};
        }
        normals.push_back(n);
    }
    using Face = CATTest_UvrWriter::Face;
    std::vector<Face> faces(6);
    for (int f = 0; f < 6; ++f) {
        const int q = 4 * f;
        if (f < 2) {
            faces[f].triangles = {q, q + 1, q + 2, q, q + 2, q + 3};
        } else if (f < 4) {
            // The corners run round the face, while a strip zigzags, so the last two are swapped;
            // the fan below keeps the round order.
            faces[f].strips = {{q, q + 1, q + 3, q + 2}};
        } else {
            faces[f].fans = {{q, q + 1, q + 2, q + 3}};
        }
    }
    const std::vector<std::array<std::uint8_t, 4>> colours = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 255},
        {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}};

    CATTest_UvrWriter w;
    w.streamKind = streamKind;
    w.version = version;
    // The last argument equals the slots written into the bag: five here, and one for each of the
    // two placed bags.
    w.BagRep({.identifier = 1}, std::nullopt, 5);
    w.SlotInPlace().BagRep({.identifier = 2}, FirstPlacement, 1).SlotSaved(0);
    w.PolygonalRepBegin({.identifier = 11}, points, codes, normals, 2);
    w.Level({.triangles = {0, 1, 2, 0, 2, 3}}, 24, 1.0F, {0, 0, 255, 255});
    w.Level({.strips = {{4, 5, 7, 6}}}, 24, 0.5F, {0, 0, 255, 255});
    // The byte gives the number of sets that follow, here the faces and the edges.
    w.Byte(2).ExtendedFaceSet(faces, colours, 24).SimpleEdgeSet({{0, 1}, {1, 3}, {3, 2}, {2, 0}}, 24);
    w.PolygonalRepEnd();
    // Slot 0 must have been saved above before it can be referred to here.
    w.SlotInPlace().BagRep({.identifier = 3}, SecondPlacement, 1).SlotReference(0);
    std::vector<Point> rim;
    // The rim has radius 5 and a point every 22.5 degrees; the first point is not repeated at the
    // end.
    for (int i = 0; i < 16; ++i) {
        const double angle = 2 * M_PI * i / 16;
        rim.push_back({static_cast<float>(5 * std::cos(angle)), static_cast<float>(5 * std::sin(angle)), 0.0F});
    }
    w.SlotInPlace().Cylinder3DRep({.identifier = 12}, 0, {0, 0, 10}, rim);
    w.SlotInPlace().MonoWireRep({.identifier = 13}, {{{0, 0, 0}, {0, 0, 40}}}, {{1, 1, 1}});
    w.SlotInPlace().Point3DRep({.identifier = 14}, {2, 2, 2});
    return w.out;
}

std::vector<std::uint8_t> CATTest_CgrScene::MeshPayload(const std::vector<std::array<float, 3>>& points,
                                                        const std::vector<std::array<float, 3>>& normals,
                                                        const std::vector<std::int32_t>& triangles)
{
    std::vector<int> codes;
    for (std::size_t i = 0; i < points.size(); ++i) {
        codes.push_back(CodeOf(points[i], i == 0 ? nullptr : &points[i - 1]));
    }
    const auto count = static_cast<std::uint32_t>(points.size());
    CATTest_UvrWriter w;
    w.BagRep({.identifier = 1}, std::nullopt, 1);
    // With no levels of detail, the set count follows at once.
    w.SlotInPlace().PolygonalRepBegin({.identifier = 11}, points, codes, normals, 0);
    w.Byte(1).ExtendedFaceSet({{.triangles = triangles}}, {{255, 255, 255, 255}}, count);
    w.PolygonalRepEnd();
    return w.out;
}

} // namespace ferrox::internal::test
