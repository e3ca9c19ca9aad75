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

TEST(UsdArrayComponents, MatchTypedGetThenConvertingCopy) {
    SdfLayerRefPtr text = SdfLayer::OpenFromMemory(std::string(kLayer), "components.usda");
    ASSERT_TRUE(text);
    std::string crateBytes;
    ASSERT_TRUE(text->Encode("components.usdc", crateBytes));
    SdfLayerRefPtr crate = SdfLayer::OpenFromMemory(crateBytes, "components.usdc");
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

} // namespace
} // namespace usdkit
