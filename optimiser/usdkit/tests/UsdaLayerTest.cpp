// The text encoding and the stage over it: reading, composing, typed values,
// transforms, bindings, and writing back byte for byte.
#include "usdkit/GeomSchemas.h"
#include "usdkit/HdMesh.h"
#include "usdkit/Diagnostics.h"
#include "usdkit/Layer.h"
#include "usdkit/ShadeSchemas.h"
#include "usdkit/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace usdkit {
namespace {

// Null means the text was refused. `error` is written only in that case, so on success a caller's
// string keeps whatever it held before.
SdfLayerRefPtr parse(const std::string& text, std::string* error = nullptr) {
    auto layer = std::make_shared<SdfLayer>();
    std::string e;
    if (!readUsdaLayer(text.data(), text.size(), *layer, e)) {
        if (error) *error = e;
        return nullptr;
    }
    return layer;
}

// Binary mode hands the bytes over without newline translation. A path that cannot be opened gives
// an empty string and no error, so a wrong path shows only later, when the text is parsed.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loaded during static initialisation, before any test runs, and shared by the tests unchanged.
// TSN_USDKIT_TEST_DIR has to be defined by the build as the directory that holds `data`.
const std::string kBasic = readFile(std::string(TSN_USDKIT_TEST_DIR) + "/data/basic.usda");

TEST(UsdaLayer, ReadsPrimsValuesAndMetadata) {
    auto layer = parse(kBasic);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetDefaultPrim(), "World");
    auto stage = UsdStage::Open(layer);
    EXPECT_EQ(UsdGeomGetStageMetersPerUnit(stage.get()), 1.0);
    UsdGeomMesh mesh = UsdGeomMesh::Get(stage.get(), SdfPath("/World/Quad"));
    ASSERT_TRUE(mesh);
    VtArray<GfVec3f> points;
    ASSERT_TRUE(mesh.GetPointsAttr().Get(&points));
    // The size is asserted, not merely expected, because the next line indexes the third point.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[2], GfVec3f(1, 1, 0));
    VtArray<int> counts;
    ASSERT_TRUE(mesh.GetFaceVertexCountsAttr().Get(&counts));
    EXPECT_EQ(counts, VtArray<int>{4});
    // A float-pair primvar does not read as doubles, nor points as pairs.
    VtArray<GfVec2f> st;
    EXPECT_TRUE(UsdGeomImageable(mesh).GetPrimvar(TfToken("st")).Get(&st));
    VtArray<GfVec2d> stDouble;
    // Width alone does not decide the match: both types have two components, and only the
    // precision differs. A read into the wrong precision fails; it does not convert.
    EXPECT_FALSE(UsdGeomImageable(mesh).GetPrimvar(TfToken("st")).Get(&stDouble));
    EXPECT_EQ(UsdGeomImageable(mesh).GetPrimvar(TfToken("st")).GetInterpolation().GetString(), "vertex");
}

// Arrays of every numeric shape become values whose components read back in
// order, booleans included.
TEST(UsdaLayer, NumericArraysBecomeValuesThatReadBack) {
    // std::vector<bool> packs its elements into bits and offers no pointer to plain bools, so a
    // copy of contiguous memory that serves the other element types cannot serve this one.
    const std::vector<bool> flags{true, false, true};
    std::vector<bool> flagsBack;
    VtValue flagValue = makeValue(flags);
    // Flags are held as doubles like the other numbers here, 1 for true and 0 for false.
    EXPECT_EQ(flagValue.numbers, (std::vector<double>{1, 0, 1}));
    ASSERT_TRUE(flagValue.Get(flagsBack));
    EXPECT_EQ(flagsBack, flags);

    // The largest int32 shows that no precision is lost on the way: a double holds it exactly,
    // while a float would round it to 2147483648.
    const VtArray<int> ints{-7, 0, 2147483647};
    VtArray<int> intsBack;
    ASSERT_TRUE(makeValue(ints).Get(intsBack));
    EXPECT_EQ(intsBack, ints);

    // The components are sums of powers of two, so float and double hold them exactly and the
    // checks below can compare with plain equality.
    const VtArray<GfVec3f> points{GfVec3f(1.5f, -2.0f, 3.25f), GfVec3f(0.0f, 0.5f, -0.125f)};
    VtValue pointValue = makeValue(points);
    // `width` is the number of components in one element and `numbers` is the flat list: six
    // numbers at width 3 are two points.
    EXPECT_EQ(pointValue.width, 3);
    EXPECT_EQ(pointValue.numbers, (std::vector<double>{1.5, -2.0, 3.25, 0.0, 0.5, -0.125}));
    VtArray<GfVec3f> pointsBack;
    ASSERT_TRUE(pointValue.Get(pointsBack));
    EXPECT_EQ(pointsBack, points);

    // Four different components make any change of order visible, in the flat numbers as well as
    // in the value read back.
    const VtArray<GfQuatf> rotations{GfQuatf(0.5f, 0.25f, -0.5f, 0.75f)};
    VtValue rotationValue = makeValue(rotations);
    EXPECT_EQ(rotationValue.numbers, (std::vector<double>{0.5, 0.25, -0.5, 0.75})) << "real part first";
    VtArray<GfQuatf> rotationsBack;
    ASSERT_TRUE(rotationValue.Get(rotationsBack));
    EXPECT_EQ(rotationsBack, rotations);

    GfMatrix4d m;
    // Two entries off the diagonal, without mirrored partners, make a transposed read differ from
    // what was stored. The second matrix, with 2 on its diagonal, shows that elements after the
    // first start at the right place.
    m[3][0] = 4;
    m[1][2] = -2;
    VtArray<GfMatrix4d> matricesBack;
    ASSERT_TRUE(makeValue(VtArray<GfMatrix4d>{m, GfMatrix4d(2)}).Get(matricesBack));
    EXPECT_EQ(matricesBack, (VtArray<GfMatrix4d>{m, GfMatrix4d(2)}));

    // A flat array does not read as vectors of another width.
    VtArray<GfVec2f> wrongWidth;
    // The six numbers would divide evenly into three pairs, so it has to be the stored width that
    // refuses the read, not the count.
    EXPECT_FALSE(pointValue.Get(wrongWidth));
}

TEST(UsdaLayer, LocalTransformAndTimeSamples) {
    auto stage = UsdStage::Open(parse(kBasic));
    UsdGeomXformable world = UsdGeomXformable::Get(stage.get(), SdfPath("/World"));
    ASSERT_TRUE(world);
    EXPECT_TRUE(world.TransformMightBeTimeVarying());
    GfMatrix4d m;
    // Starts as true so that the false expected below proves the call wrote it.
    bool reset = true;
    // Matrices act on row vectors, so row 0 is the image of the x axis: (cos 90, 0, -sin 90) = (0,
    // 0, -1). The checks use a tolerance because the cosine of 90 degrees does not come out as an
    // exact zero in floating point.
    ASSERT_TRUE(world.GetLocalTransformation(&m, &reset, UsdTimeCode(10)));
    EXPECT_FALSE(reset);
    // rotateY 90 after translate: x maps to -z, translation in row 3.
    EXPECT_NEAR(m[0][2], -1, 1e-12);
    // The translation stays (1, 2, 3) because the rotation acts on a point first. Composed the
    // other way round, the rotation would turn the translation too, and row 3 would read (3, 2,
    // -1).
    EXPECT_NEAR(m[3][0], 1, 1e-12);
    EXPECT_NEAR(m[3][1], 2, 1e-12);
    EXPECT_NEAR(m[3][2], 3, 1e-12);
    // Half way the samples interpolate.
    float angle = 0;
    // Time 5 gives 45, half of the 90 degrees reached at time 10.
    ASSERT_TRUE(world.GetPrim().GetAttribute("xformOp:rotateY").Get(&angle, UsdTimeCode(5)));
    EXPECT_FLOAT_EQ(angle, 45);
    // Past the last sample the value is held. Continuing at the same 9 degrees per time unit would
    // give 450 at time 50.
    ASSERT_TRUE(world.GetPrim().GetAttribute("xformOp:rotateY").Get(&angle, UsdTimeCode(50)));
    EXPECT_FLOAT_EQ(angle, 90);
}

TEST(UsdaLayer, MaterialBindingAndSurface) {
    auto stage = UsdStage::Open(parse(kBasic));
    UsdPrim mesh = stage->GetPrimAtPath(SdfPath("/World/Quad"));
    // The binding is resolved from the mesh prim to the material's absolute path. An invalid
    // result converts to false, which the assertion uses before the path is read.
    UsdShadeMaterial material = UsdShadeMaterialBindingAPI(mesh).ComputeBoundMaterial(UsdShadeTokens->allPurpose);
    ASSERT_TRUE(material);
    EXPECT_EQ(material.GetPath().GetString(), "/World/Looks/Red");
    // The surface is looked up for a list of render contexts, here only the universal one. The
    // shader's id and inputs are then read as ordinary typed attributes.
    UsdShadeShader surface = material.ComputeSurfaceSource({UsdShadeTokens->universalRenderContext});
    ASSERT_TRUE(surface);
    TfToken id;
    ASSERT_TRUE(surface.GetIdAttr().Get(&id));
    EXPECT_EQ(id.GetString(), "UsdPreviewSurface");
    GfVec3f color;
    ASSERT_TRUE(surface.GetInput(TfToken("diffuseColor")).Get(&color));
    // EXPECT_FLOAT_EQ allows a few units in the last place, since 0.8 has no exact binary form.
    EXPECT_FLOAT_EQ(color[0], 0.8f);
}

// The first output is compared with the output of its own re-reading, not with the fixture. The
// writer may therefore lay the text out differently from its source, but its own form has to be
// stable after one pass.
TEST(UsdaLayer, WritesTheSameBytesAgain) {
    auto layer = parse(kBasic);
    ASSERT_TRUE(layer);
    std::string once = writeUsdaLayer(*layer);
    auto again = parse(once);
    ASSERT_TRUE(again) << once;
    EXPECT_EQ(writeUsdaLayer(*again), once);
    // Equality of two outputs would also hold if the writer dropped the same field both times.
    // These three searches pin down that samples, typed values and list edits really are in the
    // text.
    EXPECT_NE(once.find("float xformOp:rotateY.timeSamples = {"), std::string::npos) << once;
    EXPECT_NE(once.find("color3f inputs:diffuseColor = (0.8, 0.1, 0.1)"), std::string::npos) << once;
    EXPECT_NE(once.find("prepend apiSchemas = [\"MaterialBindingAPI\"]"), std::string::npos) << once;
}

TEST(UsdaLayer, RefusesMalformedAndDeepInput) {
    struct Case {
        std::string text;
        // Part of the expected error. An empty string marks a text that has to be accepted.
        std::string message;
    };
    // 2000 open brackets go past the bound of 1024 and none is closed, so the expected message
    // also shows that the depth is checked before the end of the text is noticed. The 1100 open
    // prims below do the same for prim nesting.
    std::string deep = "#usda 1.0\ndef \"A\" { float[] x = ";
    deep += std::string(2000, '[');
    std::string deepPrims = "#usda 1.0\n";
    for (int i = 0; i < 1100; ++i) deepPrims += "def \"P\" {\n";
    const Case cases[] = {
        {"usda 1.0\n", "missing the '#usda' header"},
        {"#usda 1.0\ndef Xform \"A\" {\n", "expected"},
        {"#usda 1.0\ndef Xform \"A\" { float x = \"unterminated }", "usda:2: unterminated string."},
        {"#usda 1.0\ndef Xform \"A\" {\n string s = \"runs into the next line\n\" }", "usda:3: unterminated string."},
        {"#usda 1.0\ndef Xform \"bad name\" {}", "invalid prim name"},
        {deep, "values nested deeper than 1024 levels."},
        {deepPrims, "prims nested deeper than 1024 levels."},
        {"#usda 1.0\ndef \"A\" { float x = 1e99999 }", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        auto layer = parse(c.text, &error);
        if (c.message.empty()) {
            EXPECT_TRUE(layer) << error;
            continue;
        }
        // Cut to 40 characters because the nested-prim text is about 11,000 characters long.
        EXPECT_FALSE(layer) << c.text.substr(0, 40);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(UsdaLayer, ComposesReferencesVariantsAndSubLayers) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that share the temporary directory from writing over each
    // other's files.
    fs::path dir = fs::temp_directory_path() / ("usdkit-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the stage opens them. The binding targets a prim inside "Part", which lets
    // the test see the target being remapped, and defaultPrim lets a reference name this file
    // without a path.
    std::ofstream(dir / "part.usda") << "#usda 1.0\n(\n    defaultPrim = \"Part\"\n)\ndef Mesh \"Part\"\n{\n"
                                        "    point3f[] points = [(1, 2, 3)]\n    rel material:binding = </Part/Mat>\n"
                                        "    def Material \"Mat\" {}\n}\n";
    // `weak` is authored only here, while `shared` is 1 here and 2 in the root layer, so one
    // attribute shows that the sub-layer is read and the other that it is weaker.
    std::ofstream(dir / "sub.usda") << "#usda 1.0\nover \"Root\" { float weak = 1\n float shared = 1 }\n";
    // Each child covers one case: "Inner" reaches the part through two references, "Cycle" refers
    // to itself, "Device" names a file that never ends, "Off" is inactive and "Abstract" is a
    // class. The selection `look = "b"` has to bring in "OnlyB" and leave "OnlyA" out.
    std::ofstream(dir / "root.usda")
        << "#usda 1.0\n(\n    subLayers = [@./sub.usda@]\n)\n"
           "def Xform \"Root\" (\n    variants = {\n        string look = \"b\"\n    }\n    prepend variantSets = \"look\"\n)\n"
           "{\n    float shared = 2\n"
           "    def \"Ref\" (\n        prepend references = @./part.usda@\n    )\n    {\n    }\n"
           "    def \"Inner\" (\n        references = </Root/Ref>\n    )\n    {\n    }\n"
           "    def \"Cycle\" (\n        references = </Root/Cycle>\n    )\n    {\n    }\n"
           "    def \"Device\" (\n        references = @/dev/zero@\n    )\n    {\n    }\n"
           "    variantSet \"look\" = {\n        \"a\" { def \"OnlyA\" {} }\n        \"b\" { def \"OnlyB\" {} }\n    }\n"
           "    def \"Off\" (\n        active = false\n    )\n    {\n    }\n"
           "    class \"Abstract\" {}\n}\n";
    std::vector<std::string> warnings;
    // The callback refers to the local `warnings`, so the earlier sink is put back straight after
    // the open, before an assertion can leave the function.
    DiagnosticSink previous = setDiagnosticSink({[&](const std::string& w) { warnings.push_back(w); }, nullptr});
    auto stage = UsdStage::Open((dir / "root.usda").string());
    setDiagnosticSink(previous);
    ASSERT_TRUE(stage);
    UsdPrim root = stage->GetPrimAtPath(SdfPath("/Root"));
    float v = 0;
    ASSERT_TRUE(root.GetAttribute("weak").Get(&v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(root.GetAttribute("shared").Get(&v));
    EXPECT_EQ(v, 2); // the root layer is stronger than its sub-layer
    std::vector<std::string> names;
    for (const auto& c : root.GetChildren()) names.push_back(c.GetName());
    // "Cycle" and "Device" stay as prims although their references cannot be composed. The
    // inactive prim, the class and the variant that is not selected are missing, and the child
    // from the variant comes after the prim's own.
    EXPECT_EQ(names, (std::vector<std::string>{"Ref", "Inner", "Cycle", "Device", "OnlyB"}));
    for (const char* path : {"/Root/Ref", "/Root/Inner"}) {
        UsdGeomMesh mesh = UsdGeomMesh::Get(stage.get(), SdfPath(path));
        EXPECT_TRUE(mesh) << path;
        VtArray<GfVec3f> points;
        EXPECT_TRUE(mesh.GetPointsAttr().Get(&points)) << path;
        // The binding's target maps into the referencing prim's namespace.
        UsdShadeMaterial m = UsdShadeMaterialBindingAPI(mesh.GetPrim()).ComputeBoundMaterial();
        // The authored target /Part/Mat becomes /Root/Ref/Mat through one reference, and
        // /Root/Inner/Mat through two.
        EXPECT_EQ(m.GetPath().GetString(), std::string(path) + "/Mat");
    }
    // The composition arcs are written back as read.
    std::string once = writeUsdaLayer(*stage->GetRootLayer());
    auto again = parse(once);
    ASSERT_TRUE(again) << once;
    EXPECT_EQ(writeUsdaLayer(*again), once);
    // Only the root layer is written, not the composed result, so arcs, selections and the class
    // are there although the stage resolves or hides them. A single name such as "look" comes back
    // in list brackets.
    for (const char* text : {"subLayers = [@./sub.usda@]", "prepend references = @./part.usda@", "references = </Root/Ref>",
                             "prepend variantSets = [\"look\"]", "variantSet \"look\" = {", "string look = \"b\"",
                             "class \"Abstract\""})
        EXPECT_NE(once.find(text), std::string::npos) << text << "\n" << once;
    // One warning is searched for and the whole list is not compared, as the reference to the
    // device file may add a warning of its own.
    bool cyclic = false;
    for (const auto& w : warnings) cyclic = cyclic || w == "USD: composition of </Root/Cycle> is too deep or cyclic.";
    EXPECT_TRUE(cyclic);
    fs::remove_all(dir);
}

// A reference or payload composes the target prim from the whole layer stack
// of the layer it names, strongest first: the named layer, then its
// sub-layers in order; the referencing prim's own opinions are stronger
// still, and an internal reference authored in a sub-layer resolves in that
// stack. A sub-layer or referenced layer that cannot be opened is skipped
// with a warning naming it, never an error.
TEST(UsdaLayer, ReferencesComposeTheLayerStackOfTheirLayer) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("usdkit-stack-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The three files author overlapping values to show strength. This one sets a, b and c to 1,
    // look.usda sets b and c to 2 and payload.usda sets c to 3, so the stack resolves to (1, 2,
    // 3).
    std::ofstream(dir / "geom.usda") << "#usda 1.0\ndef Xform \"Asset\"\n{\n    def Mesh \"Body\"\n    {\n"
                                        "        float a = 1\n        float b = 1\n        float c = 1\n    }\n}\n";
    // "Copy" is authored in a sub-layer and refers to /Asset/Body by an internal path. It must see
    // the body as the whole stack composes it, not only the overrides in this file.
    std::ofstream(dir / "look.usda") << "#usda 1.0\nover \"Asset\"\n{\n    over \"Body\"\n    {\n        float b = 2\n"
                                        "        float c = 2\n    }\n    def \"Copy\" (\n        references = </Asset/Body>\n"
                                        "    )\n    {\n    }\n}\n";
    // The missing layer stands between two that exist, so a reader that stopped at it would lose
    // geom.usda and with it the value of a.
    std::ofstream(dir / "payload.usda") << "#usda 1.0\n(\n    defaultPrim = \"Asset\"\n"
                                           "    subLayers = [@./look.usda@, @./missing.usda@, @./geom.usda@]\n)\n"
                                           "over \"Asset\"\n{\n    over \"Body\"\n    {\n        float c = 3\n    }\n}\n";
    struct Case {
        const char* name;
        const char* arc;   // the root prim's metadata
        const char* local; // the root prim's own children
        float c;           // the body's strongest c
    };
    // The payload cases expect the content without asking for it to be loaded. The "default prim"
    // case names no target path and depends on the defaultPrim of payload.usda.
    const Case cases[] = {
        {"payload", "payload = @./payload.usda@</Asset>", "", 3},
        {"reference", "references = @./payload.usda@</Asset>", "", 3},
        {"default prim", "references = @./payload.usda@", "", 3},
        {"local opinion", "payload = @./payload.usda@</Asset>", "    over \"Body\"\n    {\n        float c = 4\n    }\n", 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path root = dir / "root.usda";
        // The same file is rewritten for each case, and the temporary stream closes it before the
        // stage opens it.
        std::ofstream(root) << "#usda 1.0\ndef Xform \"Asset\" (\n    " << k.arc << "\n)\n{\n" << k.local << "}\n";
        std::vector<std::string> warnings, errors;
        DiagnosticSink previous = setDiagnosticSink({[&](const std::string& w) { warnings.push_back(w); },
                                                     [&](const std::string& e) { errors.push_back(e); }});
        auto stage = UsdStage::Open(root.string());
        setDiagnosticSink(previous);
        ASSERT_TRUE(stage);
        std::vector<std::string> names;
        for (const auto& child : stage->GetPrimAtPath(SdfPath("/Asset")).GetChildren()) names.push_back(child.GetName());
        EXPECT_EQ(names, (std::vector<std::string>{"Body", "Copy"}));
        // Only the body takes the case's own c. The local override of 4 lives in the root layer,
        // outside the stack in which "Copy" resolves its reference, so the copy keeps 3 in all
        // four cases.
        const std::pair<const char*, std::array<float, 3>> expected[] = {{"/Asset/Body", {1, 2, k.c}},
                                                                          {"/Asset/Copy", {1, 2, 3}}};
        for (const auto& [path, values] : expected) {
            UsdPrim prim = stage->GetPrimAtPath(SdfPath(path));
            ASSERT_TRUE(prim) << path;
            for (int i = 0; i < 3; ++i) {
                float v = 0;
                EXPECT_TRUE(prim.GetAttribute(std::string(1, char('a' + i))).Get(&v)) << path << " " << i;
                EXPECT_EQ(v, values[static_cast<std::size_t>(i)]) << path << " " << char('a' + i);
            }
        }
        // The message is evaluated only when the expectation fails, and then the list has a first
        // element.
        EXPECT_TRUE(errors.empty()) << errors.front();
        // The whole list is compared, so the missing layer has to be reported exactly once,
        // although the arc from the root and the internal reference of "Copy" both use the same
        // stack.
        EXPECT_EQ(warnings, (std::vector<std::string>{"USD: the sub-layer './missing.usda' of '" + (dir / "payload.usda").string() +
                                                      "' cannot be opened and is skipped: '" + (dir / "missing.usda").string() +
                                                      "' is not a readable file."}));
    }
    fs::remove_all(dir);
}

// Composition is bounded by the bytes of the layers read: internal
// references that double a class 10 times compose (1,024 meshes, about 4,000
// opinions), 17 times (131,072 meshes from 1.4 KB) are refused with the
// bound named. (The command-line tests refuse 24 doublings of a fixture.)
TEST(UsdaLayer, CompositionIsBoundedByTheInputsSize) {
    // L0 holds one mesh, and each further class holds two children that both refer to the class
    // before it. Ln therefore expands to 2 to the power n meshes, while the text grows by a single
    // line for each level.
    auto fanOut = [](int levels) {
        std::string text = "#usda 1.0\ndef Xform \"World\" (\n    references = </L" + std::to_string(levels) +
                           ">\n)\n{\n}\nclass \"L0\"\n{\n    def Mesh \"m\" {}\n}\n";
        for (int n = 1; n <= levels; ++n)
            text += "class \"L" + std::to_string(n) + "\" { def \"a\" (references = </L" + std::to_string(n - 1) +
                    ">) {} def \"b\" (references = </L" + std::to_string(n - 1) + ">) {} }\n";
        return text;
    };
    for (int levels : {10, 17}) {
        SCOPED_TRACE(levels);
        const std::string text = fanOut(levels);
        std::vector<std::string> errors;
        DiagnosticSink previous = setDiagnosticSink({nullptr, [&](const std::string& e) { errors.push_back(e); }});
        SdfLayerRefPtr layer = SdfLayer::OpenFromMemory(text, "fanout.usda");
        ASSERT_TRUE(layer);
        // The byte count is what the bound is worked out from, so it must be the size of the text
        // given.
        EXPECT_EQ(layer->GetByteSize(), text.size());
        auto stage = UsdStage::Open(layer);
        setDiagnosticSink(previous);
        if (levels == 10) {
            ASSERT_TRUE(stage);
            EXPECT_TRUE(errors.empty());
            std::size_t meshes = 0;
            // The walk keeps its own list of prims still to visit, and adds 1 to the count for
            // each prim typed Mesh.
            std::vector<UsdPrim> pending{stage->GetPrimAtPath(SdfPath("/World"))};
            while (!pending.empty()) {
                UsdPrim prim = pending.back();
                pending.pop_back();
                meshes += prim.GetTypeName() == TfToken("Mesh");
                for (const auto& child : prim.GetChildren()) pending.push_back(child);
            }
            EXPECT_EQ(meshes, 1u << 10);
            continue;
        }
        EXPECT_FALSE(stage);
        ASSERT_EQ(errors.size(), 1u);
        // At 17 levels the text has about 1,460 bytes, which at 64 opinions per byte allows some
        // 93,000, fewer than the 131,072 meshes alone. At 10 levels the product stays below 65536,
        // so that minimum applies. The upper limit is far away in both cases and is left out of
        // this formula.
        const std::size_t bound = std::max(kMinOpinionBudget, kOpinionsPerByte * text.size());
        EXPECT_NE(errors[0].find("goes beyond " + std::to_string(bound) + " opinions, the bound for " + std::to_string(text.size()) +
                                 " bytes of layers (64 opinions per byte, at least 65536, at most 4194304); the stage is refused."),
                  std::string::npos)
            << errors[0];
    }
}

TEST(CrateLayer, RefusedWithItsVersion) {
    std::vector<std::string> errors;
    DiagnosticSink previous = setDiagnosticSink({nullptr, [&](const std::string& e) { errors.push_back(e); }});
    // Eight characters of signature, three version bytes and 13 zeros make 24 bytes, which is less
    // than a full header.
    auto header = [](char major, char minor, char patch) {
        std::string h = "PXR-USDC";
        h += std::string{major, minor, patch};
        h.append(13, '\0');
        return h;
    };
    // These three inputs have the same short length. The first two are still refused for their
    // version, which shows that the version is checked before the size; only the supported 0.8.0
    // gets as far as the complaint about the header.
    EXPECT_FALSE(SdfLayer::OpenFromMemory(header(0, 3, 0), "old.usdc"));
    EXPECT_FALSE(SdfLayer::OpenFromMemory(header(0, 11, 0), "new.usdc"));
    EXPECT_FALSE(SdfLayer::OpenFromMemory(header(0, 8, 0), "mid.usdc"));
    EXPECT_FALSE(SdfLayer::OpenFromMemory("#usdb", "other.usd"));
    setDiagnosticSink(previous);
    EXPECT_EQ(errors, (std::vector<std::string>{"USD: crate version 0.3.0 is not supported.",
                                                "USD: crate version 0.11.0 is not supported.",
                                                "USD: the crate file is too short for its header.",
                                                "USD: 'other.usd' is neither a text nor a crate layer."}));
}

TEST(HdMesh, FansKeepWindingAndSkipShortFaces) {
    // The counts 3, 2, 5 and 4 use up all 14 indices. Because each index equals its position, a
    // triangle shows directly which corners it was made from.
    HdMeshTopology topology(TfToken("none"), TfToken("rightHanded"), {3, 2, 5, 4},
                            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    VtArray<GfVec3i> triangles;
    VtArray<int> faces;
    HdMeshUtil(&topology, SdfPath("/m")).ComputeTriangleIndices(&triangles, &faces);
    // A face of n corners gives n - 2 triangles, so the face with two corners gives none.
    ASSERT_EQ(triangles.size(), 1u + 3u + 2u);
    // The short face still uses up indices 3 and 4, hence the pentagon starts at 5. Its fan keeps
    // corner 5 and gives (5, 6, 7), (5, 7, 8) and (5, 8, 9).
    EXPECT_EQ(triangles[1], GfVec3i(5, 6, 7));
    EXPECT_EQ(triangles[3], GfVec3i(5, 8, 9));
    EXPECT_EQ(triangles[5], GfVec3i(10, 12, 13));
    // One face number for each triangle. Face 1 does not appear, and the faces after it keep their
    // original numbers.
    EXPECT_EQ(faces, (VtArray<int>{0, 2, 2, 2, 3, 3}));
    // Counts that run past the indices stop the triangulation there.
    HdMeshTopology shortIndices(TfToken("none"), TfToken("rightHanded"), {3, 4}, {0, 1, 2, 3});
    // The counts ask for seven indices and only four exist, so the triangle is kept and the quad
    // is left out whole. The result replaces the six triangles from before, and the list of faces
    // may be null.
    HdMeshUtil(&shortIndices, SdfPath("/m")).ComputeTriangleIndices(&triangles, nullptr);
    EXPECT_EQ(triangles.size(), 1u);
}

} // namespace
} // namespace usdkit
