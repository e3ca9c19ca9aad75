// The scene layer: the transform product with pivots, offsets and rotation
// order, property templates and conversions, curves, triangulation of
// non-convex polygons, and the graph's guards (cycles, deep trees, polygons
// outside the control points).
#include "fbxkit/FbxManager.h"
#include "fbxkit/FbxTime.h"
#include "testsupport/FbxTestWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fbxkit {
namespace {

using tsnx::test::FbxOut;
using tsnx::test::FbxOutRecord;
using tsnx::test::FbxSceneOut;

// Imports the bytes into a scene of its own. The manager is declared first because the scene's
// initialiser uses it, and destroying it ends the test's use of everything imported, so pointers
// from node() must not outlive this object. Only one Loaded may own a manager.
struct Loaded {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "scene");
    bool ok = false;
    std::string error;
    explicit Loaded(const std::string& bytes) {
        ok = importFbxBytes(manager, scene, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error);
    }
    ~Loaded() { manager->Destroy(); }
    // Gives the first node of that name, or null when there is none.
    FbxNode* node(const std::string& name) const {
        for (int i = 0; i < scene->GetNodeCount(); ++i)
            if (scene->GetNode(i)->name == name) return scene->GetNode(i);
        return nullptr;
    }
};

// The offset goes in the last column, so these matrices act on column vectors and the rightmost
// factor of a product is applied first.
Eigen::Matrix4d translate(double x, double y, double z) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 1>(0, 3) = Eigen::Vector3d(x, y, z);
    return m;
}

// The axis must have unit length, as AngleAxisd does not normalise it.
Eigen::Matrix4d rotate(const Eigen::Vector3d& axis, double degrees) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 3>(0, 0) = Eigen::AngleAxisd(degrees * M_PI / 180, axis).toRotationMatrix();
    return m;
}

Eigen::Matrix4d scale(double x, double y, double z) {
    return Eigen::Vector4d(x, y, z, 1).asDiagonal().toDenseMatrix();
}

// Gives nearly every factor of the local transform a different value, so that a factor left out,
// inverted or moved changes the matrix. The expected product is built by hand from right to left:
// scaling about its pivot, then the rotations about theirs, then the translation.
TEST(FbxScene, LocalTransformWithPivotsOffsetsAndRotationOrder) {
    FbxSceneOut s;
    FbxOutRecord& m = s.model(1, "n", "Null");
    FbxSceneOut::p3(m, "Lcl Translation", "Lcl Translation", 1, 2, 3);
    // Two axes are turned, since rotations about different axes do not commute and the order then
    // shows in the result. The Y angle is 0, which is why r below has no Y factor.
    FbxSceneOut::p3(m, "Lcl Rotation", "Lcl Rotation", 30, 0, 90);
    FbxSceneOut::p3(m, "Lcl Scaling", "Lcl Scaling", 2, 3, 4);
    FbxSceneOut::pi(m, "RotationOrder", "enum", 5); // ZYX: Z first
    FbxSceneOut::p3(m, "RotationOffset", "Vector3D", 0.5, 0, 0);
    FbxSceneOut::p3(m, "RotationPivot", "Vector3D", 0, 1, 0);
    FbxSceneOut::p3(m, "PreRotation", "Vector3D", 0, 45, 0);
    FbxSceneOut::p3(m, "PostRotation", "Vector3D", 10, 0, 0);
    FbxSceneOut::p3(m, "ScalingOffset", "Vector3D", 0, 0, 0.25);
    FbxSceneOut::p3(m, "ScalingPivot", "Vector3D", 1, 1, 1);
    FbxSceneOut::pi(m, "InheritType", "enum", 2);
    // Connects object 1 to id 0, the scene's root.
    s.oo(1, 0);
    const Loaded l(s.write({}));
    ASSERT_TRUE(l.ok) << l.error;
    FbxNode* node = l.node("n");
    ASSERT_NE(node, nullptr);
    const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY(), z = Eigen::Vector3d::UnitZ();
    const Eigen::Matrix4d r = rotate(x, 30) * rotate(z, 90); // ZYX order: Z applied first
    // Each pivot appears twice, with opposite signs, around the factor it belongs to. PostRotation
    // enters inverted, and the two offsets stand once, outside their pivots.
    const Eigen::Matrix4d expected = translate(1, 2, 3) * translate(0.5, 0, 0) * translate(0, 1, 0) * rotate(y, 45) * r *
                                     rotate(x, 10).inverse() * translate(0, -1, 0) * translate(0, 0, 0.25) *
                                     translate(1, 1, 1) * scale(2, 3, 4) * translate(-1, -1, -1);
    const FbxAMatrix local = node->EvaluateLocalTransform();
    EXPECT_LT((local.m - expected).cwiseAbs().maxCoeff(), 1e-12) << local.m;
    EXPECT_EQ(node->GetTransform().GetInheritType(), FbxTransform::eInheritRrs);
    // The scaling property itself, without the pivots and offsets around it.
    const FbxVector4 scaling = node->EvaluateLocalScaling();
    EXPECT_EQ(scaling[0], 2);
    EXPECT_EQ(scaling[2], 4);
}

// Reads properties through the template, by differing letter case and into other types, then
// checks the axis and unit conversions on the root.
TEST(FbxScene, TemplatesPropertyReadsAndConversions) {
    FbxSceneOut s;
    FbxOutRecord& definitions = s.top[2];
    FbxOutRecord& type = definitions.add("ObjectType", {FbxOut::S("Model")});
    FbxOutRecord& t = type.add("PropertyTemplate", {FbxOut::S("FbxNode")});
    // A property record holds name, type, label and flags, then its values from index 4. The node
    // below sets no Lcl Scaling of its own, so a read has to fall back to these fives.
    t.add("Properties70").add("P", {FbxOut::S("Lcl Scaling"), FbxOut::S("Lcl Scaling"), FbxOut::S(""), FbxOut::S("A"),
                                    FbxOut::D(5), FbxOut::D(5), FbxOut::D(5)});
    FbxOutRecord& m = s.model(1, "n", "Null");
    FbxSceneOut::pi(m, "Visibility Flag", "bool", 1);
    // The bars split one record into nested properties: Compound holds Inner, and Inner holds
    // value.
    FbxSceneOut::p1(m, "Compound|Inner|value", "Number", 0.5);
    FbxSceneOut::ps(m, "Label", "KString", "text");
    s.oo(1, 0);
    s.setAxes(2, 1, 1, -1, 0, 1);
    s.setUnit(100);
    const Loaded l(s.write({}));
    ASSERT_TRUE(l.ok) << l.error;
    FbxNode* node = l.node("n");
    FbxDouble3 v;
    ASSERT_TRUE(node->LclScaling().Get(v));
    EXPECT_EQ(v[1], 5); // the template's default
    FbxDouble4 v4;
    EXPECT_TRUE(node->LclScaling().Get(v4));
    // Three stored numbers read into four get 1 as the last.
    EXPECT_EQ(v4[3], 1);
    bool flag = false;
    EXPECT_TRUE(node->FindProperty("Visibility Flag").Get(flag));
    EXPECT_TRUE(flag);
    double d = 0;
    // The second argument asks for case to count: false finds the property despite its capitals,
    // true does not. The stored bool also reads as a number.
    EXPECT_TRUE(node->FindProperty("visibility flag", false).Get(d));
    EXPECT_FALSE(node->FindProperty("visibility flag", true).IsValid());
    const FbxProperty inner = node->FindProperty("Compound").Find("inner", false);
    ASSERT_TRUE(inner.IsValid());
    float f = 0;
    EXPECT_TRUE(inner.Find("value", true).Get(f));
    EXPECT_EQ(f, 0.5f);
    std::string text;
    EXPECT_FALSE(node->FindProperty("Label").Get(d)); // a string is no number
    EXPECT_TRUE(node->FindProperty("Label").Get(text));
    EXPECT_FALSE(node->LclScaling().Get(text));
    // Walk of the compound's descendants in order.
    const FbxPropertyHandle root = node->FindProperty("Compound").handle();
    std::vector<std::string> names;
    // The walk leaves out Compound itself, gives a parent before its child, and ends with an
    // invalid handle.
    for (FbxPropertyHandle h = root.GetFirstDescendent(); h.Valid(); h = root.GetNextDescendent(h)) names.push_back(h.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Inner", "value"}));

    // Z up, metres: the root takes the change of basis and the unit.
    FbxAxisSystem().ConvertScene(l.scene);
    // The unit conversion has to build on the axis conversion already on the root, not replace it.
    FbxSystemUnit::cm.ConvertScene(l.scene);
    const FbxAMatrix root4 = l.scene->GetRootNode()->EvaluateLocalTransform();
    const Eigen::Vector4d up = root4.m * Eigen::Vector4d(0, 0, 1, 1);
    // One unit along the file's Z is one metre, so it lands at 100 centimetres along Y.
    EXPECT_LT((up - Eigen::Vector4d(0, 100, 0, 1)).norm(), 1e-12) << up.transpose();
    // The factor turns centimetres into metres, the unit it is called on.
    EXPECT_DOUBLE_EQ(FbxSystemUnit::m.GetConversionFactorFrom(FbxSystemUnit::cm), 0.01);
}

// A colour read succeeds only when its components are valid: 1 is still accepted, while the red of
// 2 makes the whole read fail.
TEST(FbxScene, ColourReadsMustBeValid) {
    FbxSceneOut s;
    FbxOutRecord& m = s.material(1, "m", "lambert");
    FbxSceneOut::p3(m, "DiffuseColor", "Color", 0.5, 0.25, 1);
    FbxSceneOut::p3(m, "TransparentColor", "Color", 2, 0, 0);
    const Loaded l(s.write({}));
    ASSERT_TRUE(l.ok) << l.error;
    FbxObject* material = nullptr;
    // The material is connected to nothing, so it is looked up among the manager's objects instead
    // of through a node.
    for (auto& o : l.manager->objects)
        if (o->name == "m") material = o.get();
    auto* lambert = dynamic_cast<FbxSurfaceLambert*>(material);
    ASSERT_NE(lambert, nullptr);
    FbxColor c;
    EXPECT_TRUE(lambert->Diffuse().Get(c));
    EXPECT_EQ(c.mGreen, 0.25);
    // The file gives three components; alpha is filled in as 1.
    EXPECT_EQ(c.mAlpha, 1);
    EXPECT_FALSE(lambert->TransparentColor().Get(c));
}

TEST(FbxScene, CurvesEvaluateByTheirKeyKinds) {
    FbxAnimCurve curve;
    const std::int64_t second = FbxTime::kTicksPerSecond;
    // right is the slope leaving this key and nextLeft the one arriving at the next, both in value
    // per second. A key thus describes the segment that follows it.
    auto key = [&](std::int64_t t, double v, std::uint32_t flags, double right = 0, double nextLeft = 0) {
        FbxAnimCurve::Key k;
        k.time = t;
        k.value = v;
        k.flags = flags;
        k.rightSlope = right;
        k.nextLeftSlope = nextLeft;
        return k;
    };
    // Keys lie one second apart, and each one's interpolation flag governs the span up to the next
    // key: linear from 0 to 10, held at 10, then two cubic spans.
    curve.keys = {key(0, 0, FbxAnimCurve::eInterpolationLinear), key(second, 10, FbxAnimCurve::eInterpolationConstant),
                  key(2 * second, 20, FbxAnimCurve::eInterpolationCubic | FbxAnimCurve::eTangentUser, 0, 0),
                  key(3 * second, 40, FbxAnimCurve::eInterpolationCubic | FbxAnimCurve::eTangentAuto),
                  key(4 * second, 40, FbxAnimCurve::eInterpolationLinear)};
    // Before the first key the curve keeps that key's value; past the last key, below, it keeps
    // the last one's.
    EXPECT_DOUBLE_EQ(curve.Evaluate(FbxTime(-5)), 0);
    EXPECT_DOUBLE_EQ(curve.Evaluate(FbxTime(second / 4)), 2.5);  // linear
    EXPECT_DOUBLE_EQ(curve.Evaluate(FbxTime(second + second / 2)), 10); // constant
    // Key 2 leaves flat (user slope 0); key 3 arrives with its automatic
    // Catmull-Rom slope (40 - 20) / 2 s = 10 per second: h11(0.5) = -1/8.
    EXPECT_NEAR(curve.Evaluate(FbxTime(2 * second + second / 2)), 30 - 10.0 / 8, 1e-9);
    EXPECT_DOUBLE_EQ(curve.Evaluate(FbxTime(9 * second)), 40);
    // The automatic tangent at key 3 is Catmull-Rom: (40 - 20) / 2 s.
    const double u = 0.5;
    // The cubic Hermite sum over a one-second span, so slopes need no scaling. At u = 0.5 the ends
    // give 40 and the leaving slope adds 0.125 * 10: the curve rises to 41.25 between two equal
    // keys.
    const double expected = (2 * u * u * u - 3 * u * u + 1) * 40 + (u * u * u - 2 * u * u + u) * 10 +
                            (-2 * u * u * u + 3 * u * u) * 40 + (u * u * u - u * u) * 0;
    EXPECT_NEAR(curve.Evaluate(FbxTime(3 * second + second / 2)), expected, 1e-9);

    FbxTime t;
    // The default rate is static and shared by all tests in the process, so it is set to 30 again
    // at the end. At 24 frames per second, frame 48 is second 2.
    FbxTime::SetDefaultFrameRate(24);
    t.SetFrame(48);
    EXPECT_DOUBLE_EQ(t.GetSecondDouble(), 2.0);
    EXPECT_EQ(t.GetFrameCount(), 48);
    // Mode 14 takes the custom rate passed with it; mode 0 ignores that argument and gives 30.
    EXPECT_EQ(FbxTime::frameRateOfMode(14, 12.5), 12.5);
    EXPECT_EQ(FbxTime::frameRateOfMode(0, 0), 30);
    FbxTime::SetDefaultFrameRate(30);
}

TEST(FbxScene, TriangulationFansConvexAndClipsConcavePolygons) {
    // The UVs by polygon vertex follow the new corners; by control point they
    // stay, and the triangles' control points come from the old corners alone.
    for (const char* mapping : {"ByPolygonVertex", "ByVertice"}) {
        SCOPED_TRACE(mapping);
        const bool byCorner = std::string(mapping) == "ByPolygonVertex";
        FbxSceneOut s;
        // An L-shaped hexagon (concave at corner 3) and a two-corner polygon. The
        // control points are stored in reverse: corner k is control point 5 - k.
        FbxOutRecord& mesh = s.mesh(2, "L", {0, 2, 0, 1, 2, 0, 1, 1, 0, 2, 1, 0, 2, 0, 0, 0, 0, 0},
                                    {5, 4, 3, 2, 1, -1, 0, -2});
        FbxOutRecord& uv = FbxSceneOut::element(mesh, "LayerElementUV", "uv", mapping, "Direct");
        if (byCorner)
            uv.add("UV", {FbxOut::Ad({0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0})});
        else
            uv.add("UV", {FbxOut::Ad({0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0})});
        // The hexagon has material 3 and the two-corner polygon 4. The latter yields no triangle,
        // so its 4 must vanish and the hexagon's 3 be repeated for each new triangle.
        FbxOutRecord& mat = FbxSceneOut::element(mesh, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect");
        mat.add("Materials", {FbxOut::Ai({3, 4})});
        const Loaded l(s.write({}));
        ASSERT_TRUE(l.ok) << l.error;
        FbxMesh* m = nullptr;
        for (auto& o : l.manager->objects)
            if (auto* found = dynamic_cast<FbxMesh*>(o.get())) m = found;
        ASSERT_NE(m, nullptr);
        triangulateMesh(*m);
        ASSERT_TRUE(m->IsTriangleMesh());
        // Six corners give 6 - 2 = 4 triangles.
        ASSERT_EQ(m->GetPolygonCount(), 4);
        double area = 0;
        for (int t = 0; t < 4; ++t) {
            const FbxVector4& a = m->controlPoints[std::size_t(m->GetPolygonVertex(t, 0))];
            const FbxVector4& b = m->controlPoints[std::size_t(m->GetPolygonVertex(t, 1))];
            const FbxVector4& c = m->controlPoints[std::size_t(m->GetPolygonVertex(t, 2))];
            // Half the cross product of two edges, positive when a, b, c run anticlockwise.
            // Checking the sign of each triangle keeps a flipped one from cancelling out in the
            // sum.
            const double signedArea = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
            EXPECT_GT(signedArea, 0) << "triangle " << t << " is flipped or outside";
            area += signedArea;
        }
        EXPECT_DOUBLE_EQ(area, 3.0); // the L's area: no triangle covers the notch
        // u is the old corner number (by polygon vertex), or the control point's
        // number (by control point).
        const auto& uvs = m->uvElements[0].direct.items;
        // Twelve entries are one for each corner of four triangles, with the two-corner polygon's
        // pair gone. By control point the six entries stay as they were.
        ASSERT_EQ(uvs.size(), byCorner ? 12u : 6u);
        for (int k = 0; k < 12; ++k) {
            const int point = m->polygonVertices[std::size_t(k)];
            if (byCorner)
                EXPECT_EQ(uvs[std::size_t(k)][0], double(5 - point)) << k;
            else
                EXPECT_EQ(uvs[std::size_t(point)][0], double(point)) << k;
        }
        EXPECT_EQ(m->materialElements[0].index.items, (fbxkit::FbxArray<int>{3, 3, 3, 3}));
    }
}

// Settings and node properties are reals in the file, whatever number an
// axis, a time mode or an inheritance type should be: values without an int
// value (huge, not a number) fall back as invalid ones do.
TEST(FbxScene, WholeNumberPropertiesOutsideTheIntRange) {
    // 2147483648 is the first whole number above the largest 32-bit int. Converting any of these
    // four to int is undefined in C++, so the range has to be tested while the value is still a
    // double.
    for (const double bad : {1e40, -1e40, 2147483648.0, std::nan("")}) {
        FbxSceneOut s;
        FbxOutRecord& node = s.model(1, "n", "Null");
        FbxSceneOut::p1(node, "InheritType", "enum", bad);
        s.oo(1, 0);
        // Sets a time mode first, so that the TimeMode property exists for the loop below to
        // overwrite.
        s.setTimeMode(3, 0);
        for (FbxOutRecord& p : s.top[1].child("Properties70").children)
            if (p.values[0].text == "UpAxis" || p.values[0].text == "TimeMode") p.values[4] = FbxOut::D(bad);
        const Loaded l(s.write({}));
        ASSERT_TRUE(l.ok) << bad << ": " << l.error;
        const FbxGlobalSettings& settings = l.scene->GetGlobalSettings();
        // One bad axis makes the whole system fall back to Y up with Z in front, and the import
        // still succeeds with a note in readDetails.
        EXPECT_EQ(settings.axes.upAxis, 1) << bad;
        EXPECT_EQ(settings.axes.frontAxis, 2) << bad;
        EXPECT_NE(std::find(l.scene->readDetails.begin(), l.scene->readDetails.end(),
                            "the global settings name an invalid axis system; Y up is assumed"),
                  l.scene->readDetails.end())
            << bad;
        // A time mode without an int value acts as mode 0, not as the 3 set before.
        EXPECT_EQ(settings.frameRate, FbxTime::frameRateOfMode(0, 0)) << bad;
        EXPECT_EQ(l.node("n")->GetTransform().inherit, FbxTransform::eInheritRrSs) << bad;
    }
}

// Bad links and polygons leave the import successful, without the offending part, whereas a
// hierarchy that is too deep fails it.
TEST(FbxScene, GraphGuards) {
    {
        // Node 2 under 1 under 2: the second link would close a cycle.
        FbxSceneOut s;
        s.model(1, "a", "Null");
        s.model(2, "b", "Null");
        s.oo(1, 0);
        s.oo(2, 1);
        // oo takes the child first, then the parent. Node 1 already hangs under the root, so this
        // link is also its second parent, and that is how the check reports it.
        s.oo(1, 2);
        // No object 3 exists; the link is skipped on import and shows up in the check's details.
        s.oo(3, 1);
        const Loaded l(s.write({}));
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(l.node("a")->GetParent(), l.scene->GetRootNode());
        EXPECT_EQ(l.node("b")->GetParent(), l.node("a"));
        std::vector<std::string> details;
        FbxSceneCheckUtility check(l.scene, nullptr, &details);
        EXPECT_FALSE(check.Validate(30));
        // The size is asserted first, since both entries are then indexed, in the order the check
        // reports them.
        ASSERT_EQ(details.size(), 2u);
        EXPECT_EQ(details[0], "node 'a' has more than one parent; the first is kept");
        EXPECT_EQ(details[1], "connection to a missing object 3");
    }
    // The exact limit and one past it. Node 1 hangs under root id 0, so the root is not counted
    // among the 1024 levels.
    for (int depth : {1024, 1025}) {
        FbxSceneOut s;
        for (int i = 1; i <= depth; ++i) {
            s.model(i, "n" + std::to_string(i), "Null");
            s.oo(i, i - 1);
        }
        const Loaded l(s.write({}));
        EXPECT_EQ(l.ok, depth <= 1024) << depth;
        if (!l.ok) {
            EXPECT_EQ(l.error, "node hierarchy deeper than 1024 levels");
        }
    }
    {
        // A polygon naming control point 9 of 4 is dropped with its element entries.
        FbxSceneOut s;
        // With -3 for 2 and -4 for 3, the polygons are 0 1 2, 0 9 2 and 0 2 3, over four control
        // points.
        FbxOutRecord& mesh = s.mesh(2, "bad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, -3, 0, 9, -3, 0, 2, -4});
        FbxOutRecord& uv = FbxSceneOut::element(mesh, "LayerElementUV", "uv", "ByPolygonVertex", "Direct");
        uv.add("UV", {FbxOut::Ad({0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8})});
        FbxOutRecord& normals = FbxSceneOut::element(mesh, "LayerElementNormal", "", "ByPolygonVertex", "Direct");
        normals.add("Normals", {FbxOut::Ad({0, 0, 1})}); // too few: left out
        const Loaded l(s.write({}));
        ASSERT_TRUE(l.ok) << l.error;
        FbxMesh* m = nullptr;
        for (auto& o : l.manager->objects)
            if (auto* found = dynamic_cast<FbxMesh*>(o.get())) m = found;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetPolygonCount(), 2);
        EXPECT_EQ(m->polygonVertices, (fbxkit::FbxArray<int>{0, 1, 2, 0, 2, 3}));
        ASSERT_EQ(m->uvElements.size(), 1u);
        EXPECT_EQ(m->uvElements[0].direct.items.size(), 6u);
        // Corners 3 to 5 went with the middle polygon, so entry 3 is now the UV of old corner 6.
        // Without that shift the last triangle would take the dropped polygon's UVs.
        EXPECT_EQ(m->uvElements[0].direct.items[3][0], 6.0);
        EXPECT_EQ(m->GetElementNormalCount(), 0);
        const std::vector<std::string> warnings = l.scene->warnings;
        // One warning only: the normals left out for being too few add none to this list.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "FBX: mesh 'bad' has polygons with vertex indices outside its control points; they were dropped.");
    }
}

} // namespace
} // namespace fbxkit
