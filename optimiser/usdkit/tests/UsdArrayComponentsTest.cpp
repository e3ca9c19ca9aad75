// Array values read component by component into a caller's vector: the same
// numbers as a typed Get followed by a converting copy, from text and crate
// layers alike, and nothing appended where the Get would fail.
#include "usdkit/GeomSchemas.h"
#include "usdkit/Layer.h"
#include "usdkit/Stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace usdkit {
namespace {

const char* const kLayer = R"(#usda 1.0
def Mesh "M"
{
    point3f[] points = [(0.1, -2.5, 3e-8), (1e30, 0, -0.3333333333)]
    int[] faceVertexIndices = [0, -1, 2147483647, -2147483648]
    int[] empty = []
    texCoord2f[] primvars:st = [(0.7, 0.2)]
    int[] primvars:st:indices = [0, 0, 0]
    float[] widths = [0.1, 0.2]
    double[] weights = [0.1, 0.2]
    float3 single = (1, 2, 3)
}
)";

// Get of VtArray<Element>, then each component converted to Out.
template <typename Element, typename Out>
bool getThenConvert(const UsdAttribute& a, std::vector<Out>& out) {
    VtArray<Element> values;
    if (!a.Get(&values)) return false;
    for (const Element& e : values) {
        if constexpr (std::is_arithmetic_v<Element>) out.push_back(static_cast<Out>(e));
        else for (auto c : e.v) out.push_back(static_cast<Out>(c));
    }
    return true;
}

// Both ways from one attribute; out starts with a value that must stay.
template <typename Element, typename Out>
void expectSame(const UsdPrim& prim, const std::string& name, bool readable, const std::string& encoding) {
    const UsdAttribute a = prim.GetAttribute(name);
    std::vector<Out> expected{Out(7)}, actual{Out(7)};
    EXPECT_EQ(getThenConvert<Element>(a, expected), readable) << name << " in " << encoding;
    EXPECT_EQ(a.AppendComponents<Element>(actual), readable) << name << " in " << encoding;
    if (!readable) EXPECT_EQ(actual, std::vector<Out>{Out(7)}) << name << " in " << encoding << ": changed on failure";
    EXPECT_EQ(actual, expected) << name << " in " << encoding;
}

// A text layer and the crate layer its encoding gives.
std::pair<SdfLayerRefPtr, SdfLayerRefPtr> textAndCrate(const std::string& text, const std::string& name) {
    SdfLayerRefPtr source = SdfLayer::OpenFromMemory(text, name + ".usda");
    if (!source) return {};
    std::string crateBytes;
    if (!source->Encode(name + ".usdc", crateBytes)) return {source, nullptr};
    return {source, SdfLayer::OpenFromMemory(crateBytes, name + ".usdc")};
}

TEST(UsdArrayComponents, MatchTypedGetThenConvertingCopy) {
    const auto [text, crate] = textAndCrate(kLayer, "components");
    ASSERT_TRUE(text);
    ASSERT_TRUE(crate);
    for (const auto& [encoding, layer] : {std::pair{"usda", text}, std::pair{"usdc", crate}}) {
        UsdStageRefPtr stage = UsdStage::Open(layer);
        ASSERT_TRUE(stage) << encoding;
        const UsdPrim prim = stage->GetPrimAtPath(SdfPath("/M"));
        ASSERT_TRUE(prim.IsValid()) << encoding;
        // Single-precision values widen to exactly their floats.
        expectSame<GfVec3f, double>(prim, "points", true, encoding);
        expectSame<GfVec2f, double>(prim, "primvars:st", true, encoding);
        expectSame<float, double>(prim, "widths", true, encoding);
        expectSame<double, double>(prim, "weights", true, encoding);
        // Indices keep their bits as unsigned corners, negative ones too.
        expectSame<int, std::uint32_t>(prim, "faceVertexIndices", true, encoding);
        expectSame<int, std::uint32_t>(prim, "primvars:st:indices", true, encoding);
        expectSame<int, std::uint32_t>(prim, "empty", true, encoding);
        // Another element type, a scalar, or no such attribute: nothing.
        expectSame<GfVec2f, double>(prim, "points", false, encoding);
        expectSame<int, std::uint32_t>(prim, "widths", false, encoding);
        expectSame<GfVec3f, double>(prim, "single", false, encoding);
        expectSame<GfVec3f, double>(prim, "missing", false, encoding);
    }
    // The primvar reads through its attribute.
    UsdStageRefPtr stage = UsdStage::Open(text);
    UsdGeomPrimvar st = UsdGeomImageable(stage->GetPrimAtPath(SdfPath("/M"))).GetPrimvar(TfToken("st"));
    std::vector<double> uv;
    ASSERT_TRUE(st.AppendComponents<GfVec2f>(uv));
    EXPECT_EQ(uv, (std::vector<double>{double(0.7f), double(0.2f)}));
}

// A crate keeps arrays of 32-bit integers, floats and halves in that type;
// every read of such a value gives what it gives from the same numbers held
// as doubles: the same success, the same values, and the same refusals
// (negative integers as unsigned ones, integers as floats' integers, other
// widths).
template <typename T>
void expectSameRead(const VtValue& stored, const VtValue& doubles, const std::string& what) {
    std::vector<T> a{T()}, b{T()};
    const bool readable = doubles.Get(b);
    EXPECT_EQ(stored.Get(a), readable) << what;
    if (readable) EXPECT_TRUE(a == b) << what;
}

template <typename Element, typename Out>
void expectSameComponents(const VtValue& stored, const VtValue& doubles, const std::string& what) {
    std::vector<Out> a{Out(7)}, b{Out(7)};
    EXPECT_EQ(stored.appendComponents<Element>(a), doubles.appendComponents<Element>(b)) << what;
    EXPECT_EQ(a, b) << what;
}

TEST(UsdArrayComponents, StoredCrateArraysReadAsTheirDoubles) {
    const std::string text = R"(#usda 1.0
def Mesh "M"
{
    int[] indices = [0, -1, 2147483647, -2147483648, 5]
    int[] counts = [3, 4, 3]
    int2[] pairs = [(1, -2), (3, 4)]
    int3[] triples = [(1, 2, 3)]
    float[] widths = [0.1, -2.5, 1e30, 3]
    half[] halves = [0.5, -1.25, 2048]
    float2[] uvs = [(0.7, 0.2), (1, 0)]
    float3[] points = [(0.1, -2.5, 3e-8), (1e30, 0, -0.3333333333)]
    half3[] scales = [(1, 2, 0.5), (0.25, 1, 1)]
    quatf[] rotations = [(0.7071068, 0, 0.7071068, 0), (1, 0, 0, 0)]
    quath[] halfRotations = [(1, 0, 0, 0), (0.5, 0.5, 0.5, 0.5)]
}
)";
    const auto [source, crate] = textAndCrate(text, "stored");
    ASSERT_TRUE(source);
    ASSERT_TRUE(crate);
    int ints = 0, floats = 0;
    for (const auto& [path, spec] : crate->specs()) {
        const VtValue* stored = spec.get("default");
        if (spec.type != SdfSpecType::Attribute || !stored) continue;
        ASSERT_NE(stored->storage, VtValue::Storage::Doubles) << path.GetString();
        (stored->storage == VtValue::Storage::Ints ? ints : floats) += 1;
        std::vector<double> scratch;
        const VtValue doubles =
            VtValue::makeNumbers(stored->doubles(scratch), stored->width, stored->array, stored->integral);
        EXPECT_EQ(stored->numberCount(), doubles.numbers.size()) << path.GetString();
        const std::string& what = path.GetString();
        expectSameRead<int>(*stored, doubles, what);
        expectSameRead<unsigned>(*stored, doubles, what);
        expectSameRead<std::int64_t>(*stored, doubles, what);
        expectSameRead<float>(*stored, doubles, what);
        expectSameRead<double>(*stored, doubles, what);
        expectSameRead<GfVec2i>(*stored, doubles, what);
        expectSameRead<GfVec3i>(*stored, doubles, what);
        expectSameRead<GfVec2f>(*stored, doubles, what);
        expectSameRead<GfVec3f>(*stored, doubles, what);
        expectSameRead<GfVec3d>(*stored, doubles, what);
        expectSameRead<GfQuatf>(*stored, doubles, what);
        expectSameRead<GfQuatd>(*stored, doubles, what);
        expectSameComponents<int, std::uint32_t>(*stored, doubles, what);
        expectSameComponents<int, double>(*stored, doubles, what);
        expectSameComponents<float, double>(*stored, doubles, what);
        expectSameComponents<GfVec2i, std::uint32_t>(*stored, doubles, what);
        expectSameComponents<GfVec2f, double>(*stored, doubles, what);
        expectSameComponents<GfVec3f, double>(*stored, doubles, what);
        expectSameComponents<GfVec3f, float>(*stored, doubles, what);
        std::vector<double> a, b;
        EXPECT_EQ(stored->numbersOf(a, stored->width, true), doubles.numbersOf(b, stored->width, true)) << what;
        EXPECT_EQ(a, b) << what;
    }
    EXPECT_EQ(ints, 4);
    EXPECT_EQ(floats, 7);
}

// Integral reads of numbers outside the target's range fail (the
// conversion would be undefined), for arrays and single vectors alike, and
// the component read leaves its output as it was.
TEST(UsdArrayComponents, IntegralReadsRefuseNumbersOutsideTheirRange) {
    struct Case {
        const char* what;
        std::vector<double> numbers;
        bool asInt;
        bool asUnsigned;
    };
    const Case cases[] = {
        {"int limits", {-2147483648.0, 2147483647.0}, true, false},
        {"past int", {0, 2147483648.0}, false, true},
        {"below int", {-2147483649.0, 0}, false, false},
        {"past unsigned", {4294967296.0, 0}, false, false},
        {"unsigned limit", {4294967295.0, 1}, false, true},
        {"huge", {1e300, 2}, false, false},
    };
    for (const auto& c : cases) {
        const VtValue array = VtValue::makeNumbers(c.numbers, 1, true, true);
        std::vector<int> ints;
        std::vector<unsigned> unsignedInts;
        EXPECT_EQ(array.read(ints), c.asInt) << c.what;
        EXPECT_EQ(array.read(unsignedInts), c.asUnsigned) << c.what;
        if (c.asInt) EXPECT_EQ(ints, (std::vector<int>{static_cast<int>(c.numbers[0]), static_cast<int>(c.numbers[1])})) << c.what;
        std::vector<std::uint32_t> corners{7};
        EXPECT_EQ(array.appendComponents<int>(corners), c.asInt) << c.what;
        if (!c.asInt) EXPECT_EQ(corners, std::vector<std::uint32_t>{7}) << c.what << ": changed on failure";
        // The same numbers as one vector and as an array of vectors.
        GfVec2i pair;
        std::vector<GfVec2i> pairs;
        EXPECT_EQ(VtValue::makeNumbers(c.numbers, 2, false, true).read(pair), c.asInt) << c.what;
        EXPECT_EQ(VtValue::makeNumbers(c.numbers, 2, true, true).read(pairs), c.asInt) << c.what;
    }
    // Past the first block of the component read, too.
    std::vector<double> many(5000, 1.0);
    many.back() = 3e9;
    std::vector<std::uint32_t> corners;
    EXPECT_FALSE(VtValue::makeNumbers(many, 1, true, true).appendComponents<int>(corners));
    EXPECT_TRUE(corners.empty());
    many.back() = 2;
    ASSERT_TRUE(VtValue::makeNumbers(many, 1, true, true).appendComponents<int>(corners));
    EXPECT_EQ(corners.size(), 5000u);
    EXPECT_EQ(corners.back(), 2u);
}

// A double-precision quaternion array keeps its doubles, in text and crate
// layers alike; a single-precision one rounds each component once.
TEST(UsdArrayComponents, QuaternionArraysKeepTheirPrecision) {
    const std::string text = R"(#usda 1.0
def Xform "X"
{
    quatd[] rotations = [(0.70710678118654752, 0, 0.70710678118654757, 1e-300)]
}
)";
    const auto [source, crate] = textAndCrate(text, "quats");
    ASSERT_TRUE(source);
    ASSERT_TRUE(crate);
    const std::vector<double> expected{0.70710678118654752, 0.0, 0.70710678118654757, 1e-300};
    for (const auto& [encoding, layer] : {std::pair{"usda", source}, std::pair{"usdc", crate}}) {
        const VtValue* value = nullptr;
        for (const auto& [path, spec] : layer->specs())
            if (spec.type == SdfSpecType::Attribute) value = spec.get("default");
        ASSERT_NE(value, nullptr) << encoding;
        std::vector<GfQuatd> doubles;
        ASSERT_TRUE(value->read(doubles)) << encoding;
        ASSERT_EQ(doubles.size(), 1u) << encoding;
        EXPECT_EQ(doubles[0].real, expected[0]) << encoding;
        EXPECT_EQ(doubles[0].imaginary[0], expected[1]) << encoding;
        EXPECT_EQ(doubles[0].imaginary[1], expected[2]) << encoding;
        EXPECT_EQ(doubles[0].imaginary[2], expected[3]) << encoding;
        std::vector<GfQuatf> floats;
        ASSERT_TRUE(value->read(floats)) << encoding;
        ASSERT_EQ(floats.size(), 1u) << encoding;
        EXPECT_EQ(floats[0].real, static_cast<float>(expected[0])) << encoding;
        EXPECT_EQ(floats[0].imaginary[2], 0.0f) << encoding;
    }
}

} // namespace
} // namespace usdkit
