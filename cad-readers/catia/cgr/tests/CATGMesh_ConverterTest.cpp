/*
 * Checks the way from tessellation entities to face sets, from single index lists up to a whole
 * parsed scene. The small builders at the top make representations in memory, so the converter
 * tests need no payload; only the scene test reads one through CATRM_UVRParser. Positions are
 * chosen so that a coordinate tells which position it came from. Warnings are compared as full
 * text, so a changed wording in the converters fails here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "cgr/CATGMesh_Helper.h"
#include "cgr/CATGMesh_PolyRepConverter.h"
#include "cgr/CATRM_UVRParser.h"
#include "kit/ModelData/ModelData_Color.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_MeshWalker.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace ferrox::internal {
namespace {

using ferrox::ModelData_Appearance;
using ferrox::ModelData_Color;
using ferrox::ModelData_Transformation;
using Converter = CATGMesh_PolyRepConverter;
using Lists = std::vector<CATCGRSchema_IndexList>;

template <class T>
CATCGRSchema_Ptr<T> NewEntity()
{
    return CATCGRSchema_Ptr<T>(new T());
}

// The face has a single triangle list and no strips or fans; the indices count from zero into the
// vertex buffer.
CATCGRSchema_Ptr<CATCGRSchema_Face> FaceOf(const CATCGRSchema_IndexList& triangles)
{
    auto face = NewEntity<CATCGRSchema_Face>();
    face->triangles = {triangles};
    return face;
}

// A representation of `count` positions (i, 10 i, 100 i) whose faces sit in
// an extended set with the given colours (null: the default set).
CATCGRSchema_Ptr<CATCGRSchema_PolygonalRep> Rep(std::size_t count,
                                                const std::vector<CATCGRSchema_Ptr<CATCGRSchema_Face>>& faces,
                                                const std::vector<std::array<float, 4>>& colours)
{
    auto rep = NewEntity<CATCGRSchema_PolygonalRep>();
    rep->vertexBuffer = NewEntity<CATCGRSchema_VertexBuffer>();
    for (std::size_t i = 0; i < count; ++i) {
        rep->vertexBuffer->positions.push_back({double(i), 10.0 * i, 100.0 * i});
    }
    auto set = NewEntity<CATCGRSchema_ExtendedPrimitiveSet>();
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // Primitives and attribute sets run in parallel, entry i of one belonging to entry i of
        // the other. The colours must therefore be at least as many as the faces.
        set->primitives.push_back(faces[i]);
        auto attributes = NewEntity<CATCGRSchema_GraphicAttributeSet>();
        attributes->color.red = colours[i][0];
        attributes->color.green = colours[i][1];
        attributes->color.blue = colours[i][2];
        attributes->color.alpha = colours[i][3];
        set->attributeSets.push_back(attributes);
    }
    // The leading null stands for a set of unknown kind, which the set parser leaves as a null
    // entry; conversion has to pass over it.
    rep->primitiveSets = {nullptr, set};
    return rep;
}

// Copies the index array into a plain vector, so that tests can compare it with a literal list.
std::vector<std::int32_t> IndicesOf(const Converter::FaceSet& faceSet)
{
    const auto& values = faceSet->CoordIndex()->Get();
    return {values.begin(), values.end()};
}

TEST(CATGMesh_PolyRepConverter, TrianglesStripsAndFans)
{
    Converter::Indices out;
    Converter::ConvertStrips({{1, 2, 3, 4, 5}, {7, 8}}, out);
    // The second triangle is (2, 3, 4) with its first two positions swapped, which keeps the
    // winding the same along the strip. The list {7, 8} is too short for a triangle and adds
    // nothing.
    EXPECT_EQ(out, (Converter::Indices{1, 2, 3, 3, 2, 4, 3, 4, 5}));
    out.clear();
    Converter::ConvertFans({{1, 2, 3, 4}, {9}}, out);
    // Each triangle starts at the fan's first position: (1, 2, 3), then (1, 3, 4). The single
    // position 9 gives none.
    EXPECT_EQ(out, (Converter::Indices{1, 2, 3, 1, 3, 4}));
    CATCGRSchema_Face face;
    face.triangles = {{0, 1, 2}};
    face.strips = {{1, 2, 3, 4}};
    face.fans = {{5, 6, 7}, {1, 2}};
    // 3 for the triangle list, (4 - 2) * 3 = 6 for the strip, 3 for the first fan and 0 for the
    // two-position fan. The indices themselves come in the same order: triangles, strips, fans.
    EXPECT_EQ(Converter::CalculateIndicesNumber(face), 12u);
    EXPECT_EQ(Converter::ConvertFaceIndices(face), (Converter::Indices{0, 1, 2, 1, 2, 3, 3, 2, 4, 5, 6, 7}));

    // (7, 3, 9) over ten positions: the 8th, 4th and 10th points, renumbered.
    const auto rep = Rep(10, {FaceOf({7, 3, 9})}, {{1, 0, 0, 1}});
    const auto groups = Converter(ModelData_Appearance(), false).Convert(*rep, ModelData_Transformation());
    ASSERT_EQ(groups.size(), 1u);
    const auto& set = groups.begin()->second.front();
    // Points are numbered in the order the face first names them. Numbering by ascending position
    // (3, 7, 9) would give 1, 0, 2 instead.
    EXPECT_EQ(IndicesOf(set), (std::vector<std::int32_t>{0, 1, 2}));
    ASSERT_EQ(set->NumberOfPoints(), 3u);
    // Position i is (i, 10 i, 100 i), so 7, 30 and 900 identify positions 7, 3 and 9, each through
    // a different coordinate.
    EXPECT_EQ(set->Coord()->Value(0).X(), 7.0);
    EXPECT_EQ(set->Coord()->Value(1).Y(), 30.0);
    EXPECT_EQ(set->Coord()->Value(2).Z(), 900.0);
}

TEST(CATGMesh_PolyRepConverter, Appearances)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Face i starts at position i, so the X of a face set's first point tells which face it was
    // made from.
    const std::vector<CATCGRSchema_Ptr<CATCGRSchema_Face>> faces = {FaceOf({0, 1, 2}), FaceOf({1, 2, 3}),
                                                                    FaceOf({2, 3, 4}), FaceOf({3, 4, 5})};
    const auto rep = Rep(6, faces, {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {nan, 0, 0, 1}});
    const ModelData_Appearance own(ModelData_Color(0.5F, 0.5F, 0.5F, 1.0F));
    const auto groups = Converter(own, false).Convert(*rep, ModelData_Transformation());
    // Two faces of one colour in one list, in face order; a NaN channel is no
    // colour, so the representation's appearance applies.
    ASSERT_EQ(groups.size(), 3u);
    const auto& red = groups.at(ModelData_Appearance(ModelData_Color(1, 0, 0, 1)));
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0]->Coord()->Value(0).X(), 0.0);
    EXPECT_EQ(red[1]->Coord()->Value(0).X(), 2.0);
    EXPECT_EQ(groups.at(own).size(), 1u);
    // The face-colour flag puts every face under the empty appearance.
    const auto plain = Converter(own, true).Convert(*rep, ModelData_Transformation());
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain.at(ModelData_Appearance()).size(), 4u);

    // A face naming position 40 of 24 (or a negative one) gives no face set,
    // with one warning; without a vertex buffer nothing is converted.
    CATBase_WarningCollector warnings;
    // The buffer has positions 0 to 23, so only the middle face is usable. One bad index drops its
    // whole face but leaves the other faces of the same colour alone.
    const auto outside = Rep(24, {FaceOf({0, 1, 40}), FaceOf({0, 1, 2}), FaceOf({-1, 0, 1})},
                             {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}});
    const auto kept = Converter(own, false).Convert(*outside, ModelData_Transformation());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second.size(), 1u);
    // Both dropped faces are counted in a single warning. The representation has no base entity
    // yet, and the warning calls it 0.
    EXPECT_EQ(warnings.Warnings(),
              std::vector<std::string>{"CGR representation 0: 2 faces name positions outside its vertex buffer; dropped"});
    // A representation that gives nothing says which and why.
    outside->base = NewEntity<CATCGRSchema_BagRepBase>();
    outside->base->identifier = 31;
    outside->vertexBuffer.reset();
    EXPECT_TRUE(Converter(own, false).Convert(*outside, ModelData_Transformation()).empty());
    // The collector still holds the earlier warning about dropped faces, so only the last entry is
    // compared.
    EXPECT_EQ(warnings.Warnings().back(), "CGR representation 31 skipped: it has no vertex buffer");

    // Face selection: an extended set holding an edge is passed over for the
    // next qualifying set, a set of faces; simple sets never qualify.
    auto mixed = NewEntity<CATCGRSchema_ExtendedPrimitiveSet>();
    mixed->primitives = {FaceOf({0, 1, 2}), NewEntity<CATCGRSchema_Edge3D>()};
    auto simple = NewEntity<CATCGRSchema_SimplePrimitiveSet>();
    simple->primitives = {FaceOf({0, 1, 2})};
    auto levelFaces = NewEntity<CATCGRSchema_Faces>();
    levelFaces->primitives = {FaceOf({3, 4, 5})};
    // Used only for its six positions; the primitive sets are replaced below.
    const auto selected = Rep(6, {}, {});
    selected->primitiveSets = {mixed, simple, levelFaces};
    const auto chosen = Converter(own, false).Convert(*selected, ModelData_Transformation());
    ASSERT_EQ(chosen.size(), 1u);
    // An X of 3 can only come from the face (3, 4, 5) of the last set, as the faces in the two
    // sets before it start at position 0.
    EXPECT_EQ(chosen.begin()->second.front()->Coord()->Value(0).X(), 3.0);
    selected->primitiveSets = {mixed, simple};
    // Both remaining sets do hold a face, yet neither qualifies, so the result is empty and the
    // warning is the one for a representation without faces.
    EXPECT_TRUE(Converter(own, false).Convert(*selected, ModelData_Transformation()).empty());
    EXPECT_EQ(warnings.Warnings().back(), "CGR representation 0 skipped: it holds no faces");
}

TEST(CATGMesh_Cylinder3DRepConverter, PointsAndTriangles)
{
    // Covers no points, a single point, the smallest ring whose closure is checked, and the ring
    // size of the scene's cylinder.
    for (const std::size_t n : {0u, 1u, 4u, 16u}) {
        CATCGRSchema_Cylinder3DRep rep;
        auto cylinder = NewEntity<CATCGRSchema_CylinderGP3D>();
        cylinder->vector = {0, 0, 5};
        for (std::size_t i = 0; i < n; ++i) {
            const double angle = 2 * M_PI * double(i) / double(n);
            cylinder->points.push_back({std::cos(angle), std::sin(angle), 0});
        }
        // With n = 0 there is still one cylinder, but it has no points; the representation without
        // any cylinder is tested after the loop.
        rep.cylinders = {cylinder};
        const auto mesh = CATGMesh_Cylinder3DRepConverter::Convert(rep, ModelData_Transformation());
        if (n == 0) {
            EXPECT_FALSE(mesh);
            continue;
        }
        ASSERT_TRUE(mesh);
        // The counts fit a closed surface: 4n triangles have 12n sides, two to an edge, so 6n
        // edges, and (2n + 2) - 6n + 4n = 2. For n = 16 that is 34 points and 64 triangles.
        EXPECT_EQ(mesh->NumberOfPoints(), 2 * n + 2);
        EXPECT_EQ(mesh->NumberOfTriangles(), 4 * n);
        // The given points lie at Z = 0 and the vector is (0, 0, 5), so the last point belongs to
        // the far end.
        EXPECT_EQ(mesh->Coord()->Value(2 * n + 1).Z(), 5.0);
        // With one point the ring's next point is the point itself, so the edge check starts at
        // four.
        if (n >= 4) {
            // Closed: every edge shared by two triangles, in opposite directions.
            std::map<std::pair<int, int>, int> edges;
            const auto indices = IndicesOf(mesh);
            for (std::size_t k = 0; k < indices.size(); k += 3) {
                for (int e = 0; e < 3; ++e) {
                    // Counts directed edges; the modulo joins the third corner back to the first.
                    ++edges[{indices[k + e], indices[k + (e + 1) % 3]}];
                }
            }
            for (const auto& [edge, count] : edges) {
                // A directed edge seen twice would mean two neighbouring triangles wound in
                // opposite senses, and a missing reverse would mean a hole.
                EXPECT_EQ(count, 1);
                EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
            }
        }
    }
    CATCGRSchema_Cylinder3DRep none;
    none.identifier = 7;
    CATBase_WarningCollector warnings;
    EXPECT_FALSE(CATGMesh_Cylinder3DRepConverter::Convert(none, ModelData_Transformation()));
    EXPECT_EQ(warnings.Warnings(),
              std::vector<std::string>{"CGR cylinder representation 7 skipped: it holds no cylinder points"});
}

TEST(CATGMesh_Helper, BagPlacements)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        // Four rows of four values, with the translation at the end of each of the first three;
        // nullopt is a bag that has no placement.
        std::optional<std::array<float, 16>> rows;
        double scale;          // expected scale factor
        gp_XYZ image;          // of the point (1, 2, 3)
        const char* warning;
    };
    const gp_XYZ p(1, 2, 3);
    // In the rotation case the first row 0, -1, 0, 100 takes (1, 2, 3) to X = -2 + 100 = 98. The
    // sixteenth value acts as a scale factor: 2 doubles the image. Singular, NaN and zero-scale
    // placements fall back to identity, so their image is the point itself. Mirroring and uniform
    // scale are kept without a warning.
    const Case cases[] = {
        {"none", std::nullopt, 1, p, nullptr},
        {"rotation and translation", std::array<float, 16>{0, -1, 0, 100, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1,
         gp_XYZ(98, 1, 3), nullptr},
        {"sixteenth 2", std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, 2, gp_XYZ(2, 4, 6),
         nullptr},
        {"mirror", std::array<float, 16>{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, -1, gp_XYZ(-1, -2, -3),
         nullptr},
        {"uniform 3", std::array<float, 16>{3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}, 3, gp_XYZ(3, 6, 9),
         nullptr},
        {"singular", std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1, p,
         "CGR bag: placement is not usable; identity used"},
        {"NaN", std::array<float, 16>{nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1, p,
         "CGR bag: placement is not usable; identity used"},
        {"sixteenth 0", std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 1, p,
         "CGR bag: placement is not usable; identity used"},
        {"shear", std::array<float, 16>{1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1, gp_XYZ(0, 0, 0),
         "CGR bag: shear or non-uniform scale dropped from its placement"},
    };
    for (const auto& c : cases) {
        CATCGRSchema_BagRep bag;
        bag.transformation = c.rows;
        // A new collector for each case keeps one placement's warning out of the next comparison.
        CATBase_WarningCollector warnings;
        const auto transformation = CATGMesh_Helper::ExtractConvertedTrasfomation(bag);
        EXPECT_EQ(warnings.Warnings(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>())
            << c.name;
        if (std::string(c.name) == "shear") {
            continue; // orthogonalised by OpenCASCADE; only the warning is ours
        }
        EXPECT_NEAR(transformation.Trsf().ScaleFactor(), c.scale, 1e-12) << c.name;
        // Transforms changes its argument in place, so it works on a copy and leaves the point
        // intact for the next case.
        gp_XYZ image = p;
        transformation.Trsf().Transforms(image);
        EXPECT_LT((image - c.image).Modulus(), 1e-9) << c.name;
    }
}

TEST(CATGMesh_Helper, TransformedCopies)
{
    const auto rep = Rep(4, {FaceOf({0, 1, 2})}, {{1, 1, 1, 1}});
    const auto groups = Converter(ModelData_Appearance(), false).Convert(*rep, ModelData_Transformation());
    const auto& source = groups.begin()->second.front();
    // Cleared here so that the last check on the copy shows the flag being carried over from the
    // source.
    source->SetCcw(false);
    const auto same = CATGMesh_Helper::MakeNewTrasformedIFS(source, ModelData_Transformation());
    ASSERT_TRUE(same);
    EXPECT_NE(same, source);
    // Even with an identity transformation the copy is a new face set with its own coordinates.
    // The index array is shared between the two, so changing it through one would change the
    // other.
    EXPECT_EQ(same->CoordIndex(), source->CoordIndex());
    EXPECT_NE(same->Coord(), source->Coord());
    ASSERT_EQ(same->NumberOfPoints(), source->NumberOfPoints());
    for (std::size_t i = 0; i < same->NumberOfPoints(); ++i) {
        // A tolerance of zero asks for exactly equal coordinates.
        EXPECT_TRUE(same->Coord()->Value(i).IsEqual(source->Coord()->Value(i), 0.0));
    }
    EXPECT_FALSE(same->Ccw());
    // A null source and a face set without any content both give a null result rather than an
    // error.
    EXPECT_FALSE(CATGMesh_Helper::MakeNewTrasformedIFS(nullptr, ModelData_Transformation()));
    EXPECT_FALSE(CATGMesh_Helper::MakeNewTrasformedIFS(Converter::FaceSet(new ferrox::X3DGeometry3D_IndexedFaceSet()),
                                                       ModelData_Transformation()));
}

// Uses the first three rows only; the last four values are ignored, so a sixteenth value other
// than 1 would not show in the result. SetValues raises on a singular matrix.
gp_Trsf RowsToTrsf(const std::array<float, 16>& m)
{
    gp_Trsf trsf;
    trsf.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
    return trsf;
}

// The scene's meshes in either stream kind: three appearances of 4
// triangles for each occurrence of the box, every position the written one
// placed by its bag, the second occurrence the first moved by T2 T1^-1 with
// the same index arrays, a closed cylinder, nothing for wires and points.
TEST(CATTest_MeshWalker, SceneToMeshes)
{
    std::vector<std::vector<std::array<double, 3>>> kinds;
    for (const int kind : {2, 3}) {
        const auto payload = test::CATTest_CgrScene::Payload(kind);
        // The source only points into the payload, which must stay alive while records are read. A
        // context for each stream kind keeps saved entities of one payload from being found in the
        // other.
        CATRM_UVRSource source(payload.data(), payload.size());
        CATRM_CGRDriverContext context(kind, 1101910);
        CATCGRSchema_EntityHandle root;
        CATRM_UVRParser::DoPaste(source, root, context, nullptr);
        // Any driver that reads too few or too many bytes shifts the records after it, so an exact
        // end is a check on the whole parse.
        ASSERT_EQ(source.Remaining(), 0u) << kind;
        test::CATTest_MeshWalker walker;
        walker.Walk(*root);
        EXPECT_FALSE(walker.capped);
        EXPECT_EQ(walker.skipped, 0u);
        // Three box meshes for the first occurrence, three for the second and one cylinder.
        ASSERT_EQ(walker.meshes.size(), 7u) << kind;
        const gp_Trsf first = RowsToTrsf(test::CATTest_CgrScene::FirstPlacement);
        const gp_Trsf second = RowsToTrsf(test::CATTest_CgrScene::SecondPlacement);
        const auto box = test::CATTest_CgrScene::BoxPositions();
        std::set<std::string> colours;
        std::vector<std::array<double, 3>> all;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& mesh = walker.meshes[i];
            // The second occurrence lists its meshes in the same order, so mesh i is paired with
            // mesh i + 3.
            const auto& copy = walker.meshes[i + 3];
            EXPECT_FALSE(mesh.replayed);
            EXPECT_TRUE(copy.replayed);
            EXPECT_EQ(mesh.faceSet->NumberOfTriangles(), 4u);
            EXPECT_EQ(copy.appearance, mesh.appearance);
            EXPECT_EQ(copy.faceSet->CoordIndex(), mesh.faceSet->CoordIndex());
            const auto color = mesh.appearance.Color();
            // The channels joined as text serve as a set key; three different keys show that the
            // meshes have distinct colours.
            colours.insert(std::to_string(color.R()) + std::to_string(color.G()) + std::to_string(color.B()));
            for (std::size_t k = 0; k < mesh.faceSet->NumberOfPoints(); ++k) {
                const gp_XYZ& placed = mesh.faceSet->Coord()->Value(k);
                all.push_back({placed.X(), placed.Y(), placed.Z()});
                // The written position the bag placed it from.
                gp_XYZ local = placed;
                first.Inverted().Transforms(local);
                // Conversion renumbers points, so a point's index no longer gives its box
                // position. The placement is undone and the nearest written position must match
                // within 1e-9.
                double best = 1e300;
                for (const auto& p : box) {
                    best = std::min(best, (local - gp_XYZ(p[0], p[1], p[2])).Modulus());
                }
                EXPECT_LT(best, 1e-9);
                gp_XYZ expected = local;
                second.Transforms(expected);
                // The allowed error grows with the distance from the origin, since rounding in the
                // placed coordinates grows with their size.
                EXPECT_LT((copy.faceSet->Coord()->Value(k) - expected).Modulus(), 1e-9 * (1 + expected.Modulus()));
            }
        }
        EXPECT_EQ(colours.size(), 3u);
        const auto& cylinder = walker.meshes[6];
        EXPECT_EQ(cylinder.faceSet->NumberOfPoints(), 34u);
        EXPECT_EQ(cylinder.faceSet->NumberOfTriangles(), 64u);
        EXPECT_FALSE(cylinder.appearance.HasColor());
        kinds.push_back(all);
    }
    // Both stream kinds must give identical positions in identical order; the comparison has no
    // tolerance.
    EXPECT_EQ(kinds[0], kinds[1]);
}

// Shared references expand exponentially: 20 levels of bags, each holding
// the level below twice, reach the box 2^20 times. The walk stops at its cap.
TEST(CATTest_MeshWalker, SharedLevelsAreCapped)
{
    CATCGRSchema_EntityHandle level = Rep(3, {FaceOf({0, 1, 2})}, {{1, 0, 0, 1}});
    for (int i = 0; i < 20; ++i) {
        auto bag = NewEntity<CATCGRSchema_BagRep>();
        // Both children are the same entity, so 20 bags and one representation are all that exists
        // in memory, while a full walk would meet the box 1,048,576 times.
        bag->children = {level, level};
        level = bag;
    }
    test::CATTest_MeshWalker walker;
    walker.Walk(*level);
    EXPECT_TRUE(walker.capped);
    EXPECT_EQ(walker.visits, test::CATTest_MeshWalker::MaxVisits);
    EXPECT_LT(walker.meshes.size(), test::CATTest_MeshWalker::MaxVisits);
    ASSERT_FALSE(walker.meshes.empty());
    // Only the first occurrence is converted from the representation; the next one is already a
    // replay of it.
    EXPECT_FALSE(walker.meshes[0].replayed);
    EXPECT_TRUE(walker.meshes[1].replayed);
}

} // namespace
} // namespace ferrox::internal
