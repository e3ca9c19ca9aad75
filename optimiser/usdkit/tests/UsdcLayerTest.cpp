// The crate encoding: layers written as crates read back equal to the same
// layers read from text, and damaged or hostile crates are refused with the
// fault named, never read out of bounds.
#include "usdkit/CrateCoding.h"
#include "usdkit/Diagnostics.h"
#include "usdkit/Layer.h"
#include "usdkit/Stage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <set>

namespace usdkit {
namespace {

std::string readUsdFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One layer with the cases the coding has to tell apart: 4000000000 fits uint32 but not int32,
// 9000000000 needs 64 bits, 0.1 changes when narrowed to float while 2 does not, and there are
// empty arrays, a sample of None, list edits, variants and nested dictionaries. The round trip and
// the tests on damaged crates both use it, so a value type added here is covered by both.
const char* kAllTypes = R"(#usda 1.0
(
    customLayerData = {
        string creator = "test"
        dictionary nested = {
            int depth = 2
            double3 offset = (0.5, 1, -2)
        }
    }
    doc = "A layer with one of each kind of value."
    endTimeCode = 48
    framesPerSecond = 24
    metersPerUnit = 0.01
    startTimeCode = 0
    subLayers = [@./sub.usda@, @other.usda@]
)

def Xform "Root" (
    assetInfo = {
        asset identifier = @./root.usd@
    }
    prepend inherits = </Base>
    kind = "assembly"
    prepend payload = @./payload.usda@</Geo>
    prepend references = [@./part.usda@, </Root/Local>]
    variants = {
        string look = "red"
    }
    prepend variantSets = "look"
)
{
    bool flag = true
    custom int count = -7
    uint unsignedCount = 4000000000
    int64 big = 9000000000
    uchar small = 200
    half h = 0.5
    float f = 0.1
    double d = 0.1
    double exact = 2
    string s = "text with \"quotes\""
    token t = "aToken"
    asset a = @./texture.png@
    matrix4d m = ((1, 0, 0, 0), (0, 2, 0, 0), (0, 0, 3, 0), (4, 5, 6, 1))
    quatf q = (0.7071068, 0, 0.7071068, 0)
    quath[] qh = [(1, 0, 0, 0), (0.5, 0.5, 0.5, 0.5)]
    half3[] scales = [(1, 2, 0.5), (0.25, 1, 1)]
    double3 xformOp:translate = (1.5, -2.25, 3e-7)
    float2[] uv = [(0, 1), (0.333, 0.25)]
    int[] none = []
    token[] noTokens = []
    string[] names = ["a", "b c"]
    asset[] files = [@a.png@, @b.png@]
    uniform token[] xformOpOrder = ["xformOp:translate"]
    float3 position.timeSamples = {
        0: (0, 0, 0),
        12: (1, 2, 3),
        24: None,
    }
    quatf orient.timeSamples = {
        0: (1, 0, 0, 0),
        24: (0, 0, 1, 0),
    }
    rel material:binding = </Root/Looks/Red>
    color3f inputs:diffuseColor.connect = </Root/Looks/Red/Shader.outputs:rgb>
    int[] primvars:skel:jointIndices = [0, 1, 1, 0] (
        elementSize = 2
        interpolation = "vertex"
    )
    variantSet "look" = {
        "red" {
            color3f color = (1, 0, 0)
        }
        "blue" {
            color3f color = (0, 0, 1)
        }
    }

    def Scope "Looks"
    {
        def Material "Red"
        {
            token outputs:surface
        }
    }
}

class "Base"
{
}

over "Over"
{
}
)";

// A refusal is recorded as a test failure, but the layer is returned all the same. The result is
// therefore never null, and callers use it without a check.
SdfLayerRefPtr parseLayer(const std::string& text) {
    auto layer = std::make_shared<SdfLayer>();
    std::string e;
    EXPECT_TRUE(readUsdaLayer(text.data(), text.size(), *layer, e)) << e;
    return layer;
}

// As above, a failed write is recorded and the bytes are returned as they stand, so crates can be
// built inside larger expressions.
std::string crateOf(const SdfLayer& layer) {
    std::string bytes, error;
    EXPECT_TRUE(writeUsdcLayer(layer, bytes, error)) << error;
    return bytes;
}

TEST(CrateLayer, WrittenAsCrateReadsBackEqualToText) {
    const std::string basic = readUsdFile(std::string(TSN_USDKIT_TEST_DIR) + "/data/basic.usda");
    for (const std::string& text : {basic, std::string(kAllTypes)}) {
        SdfLayerRefPtr fromText = parseLayer(text);
        const std::string crate = crateOf(*fromText);
        // The signature takes bytes 0 to 7 and is followed by one byte each for major, minor and
        // patch. The writer is held to version 0.8.0.
        ASSERT_EQ(crate.compare(0, 8, "PXR-USDC"), 0);
        EXPECT_EQ(crate[8], 0);
        EXPECT_EQ(crate[9], 8);
        EXPECT_EQ(crate[10], 0);
        SdfLayer fromCrate;
        std::string error;
        ASSERT_TRUE(readUsdcLayer(crate.data(), crate.size(), fromCrate, error)) << error;
        // Equal specs and fields: the deterministic text of both is the same.
        EXPECT_EQ(writeUsdaLayer(fromCrate), writeUsdaLayer(*fromText));
        // The text comparison would miss anything the text writer leaves out, so the specs are
        // compared directly as well: the same number, the same paths and the same types.
        ASSERT_EQ(fromCrate.specs().size(), fromText->specs().size());
        for (const auto& [path, spec] : fromText->specs()) {
            const SdfSpec* other = fromCrate.GetSpec(path);
            ASSERT_TRUE(other) << path.GetString();
            EXPECT_EQ(other->type, spec.type) << path.GetString();
            ASSERT_EQ(other->fields.size(), spec.fields.size()) << path.GetString();
            // Field names are compared by position, so the crate has to keep the order of the
            // fields and not just the set of them.
            for (std::size_t i = 0; i < spec.fields.size(); ++i) EXPECT_EQ(other->fields[i].first, spec.fields[i].first);
        }
        // The same layer gives the same bytes.
        EXPECT_EQ(crateOf(fromCrate), crate);
    }
    // Typed reads of values that only the crate stores in binary form.
    SdfLayer layer;
    std::string error;
    // The text of a wrong value and of a right one could agree by rounding, so a few values are
    // also read into C++ types from here on.
    const std::string crate = crateOf(*parseLayer(kAllTypes));
    ASSERT_TRUE(readUsdcLayer(crate.data(), crate.size(), layer, error));
    const SdfSpec* big = layer.GetSpec(SdfPath("/Root.big"));
    ASSERT_TRUE(big);
    // 9000000000 is more than twice what 32 bits can count, so a value cut to 32 bits would
    // differ.
    std::int64_t b = 0;
    ASSERT_TRUE(big->get("default")->Get(b));
    EXPECT_EQ(b, 9000000000);
    std::vector<int> indices;
    ASSERT_TRUE(layer.GetSpec(SdfPath("/Root.primvars:skel:jointIndices"))->get("default")->Get(indices));
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 1, 0}));
    GfQuatf q;
    ASSERT_TRUE(layer.GetSpec(SdfPath("/Root.q"))->get("default")->Get(q));
    // The source is (0.7071068, 0, 0.7071068, 0) with the real part first. If the imaginary parts
    // were taken to come first, the real part would be the last number, 0.
    EXPECT_FLOAT_EQ(q.GetReal(), 0.7071068f);
    EXPECT_FLOAT_EQ(q.GetImaginary()[1], 0.7071068f);
    double d = 0;
    ASSERT_TRUE(layer.GetSpec(SdfPath("/Root.d"))->get("default")->Get(d));
    // Compared exactly: had 0.1 passed through a float, it would come back as about 0.100000001.
    EXPECT_EQ(d, 0.1);
}

// Arrays of asset paths (several texture files on one attribute) keep every
// path, in order, through the crate writer and reader, in a default value,
// in time samples and in metadata, and read back typed through a stage.
TEST(CrateLayer, AssetArraysKeepTheirPathsThroughTheStage) {
    // One path appears twice and one is empty, so a coding that merges equal entries or drops
    // empty ones would change the length or the order.
    const VtArray<SdfAssetPath> files{SdfAssetPath("tex/base color.png"), SdfAssetPath("./normal.png"),
                                      SdfAssetPath("../shared/orm.png"), SdfAssetPath("tex/base color.png"),
                                      SdfAssetPath("")};
    const VtArray<SdfAssetPath> later{SdfAssetPath("b.png"), SdfAssetPath("a.png")};
    const VtArray<SdfAssetPath> none;
    // Authored through a stage, as the export authors its values.
    UsdStageRefPtr authored = UsdStage::CreateInMemory();
    UsdPrim prim = authored->DefinePrim(SdfPath("/Looks"), "Scope");
    const SdfValueTypeName assets("asset[]");
    ASSERT_TRUE(prim.CreateAttribute("files", assets).Set(files));
    ASSERT_TRUE(prim.CreateAttribute("none", assets).Set(none));
    // A string array with similar content, used below to show that text of another type is not
    // taken for asset paths.
    ASSERT_TRUE(prim.CreateAttribute("names", SdfValueTypeName("string[]")).Set(VtArray<std::string>{"a", "b"}));
    // This attribute gets samples and no default value, so reads at a time can only come from the
    // samples.
    UsdAttribute sampled = prim.CreateAttribute("sampled", assets);
    ASSERT_TRUE(sampled.Set(files, UsdTimeCode(0)));
    ASSERT_TRUE(sampled.Set(later, UsdTimeCode(24)));
    // Dictionary values have no typed setter in use here, so the value is put together by hand. An
    // entry holds the type name, the key and a shared pointer to the value.
    VtValue data;
    data.kind = VtValue::Kind::Dictionary;
    data.entries.push_back({"asset[]", "sources", std::make_shared<VtValue>(makeValue(later))});
    ASSERT_TRUE(prim.SetMetadata("customData", data));

    const std::string crate = crateOf(*authored->GetRootLayer());
    auto read = std::make_shared<SdfLayer>();
    std::string error;
    ASSERT_TRUE(readUsdcLayer(crate.data(), crate.size(), *read, error)) << error;
    // The text of the read layer is the text of the authored one.
    const std::string text = writeUsdaLayer(*read);
    // The authored layer never went through the text parser, so this compares values set through
    // the API with the same values read from the crate.
    EXPECT_EQ(text, writeUsdaLayer(*authored->GetRootLayer()));
    EXPECT_NE(text.find("asset[] files = [@tex/base color.png@, @./normal.png@, @../shared/orm.png@, "
                        "@tex/base color.png@, @@]"),
              std::string::npos)
        << text;
    EXPECT_EQ(crateOf(*read), crate);

    UsdStageRefPtr stage = UsdStage::Open(read);
    ASSERT_TRUE(stage);
    UsdPrim looks = stage->GetPrimAtPath(SdfPath("/Looks"));
    ASSERT_TRUE(looks);
    // The type name has to survive too; with the paths alone, the attribute could come back as an
    // array of strings or tokens.
    EXPECT_EQ(looks.GetAttribute("files").GetTypeName(), assets);
    struct Case {
        const char* attribute;
        UsdTimeCode time;
        // A reference, so the arrays in the table must outlive it. They are locals of the test,
        // declared before the table.
        const VtArray<SdfAssetPath>& expected;
    };
    // Time 12 lies half way between the samples at 0 and 24 and gives the earlier one, since paths
    // cannot be blended. Time 30 lies after the last sample and gives that one.
    const Case cases[] = {{"files", UsdTimeCode::Default(), files},
                          {"none", UsdTimeCode::Default(), none},
                          {"sampled", UsdTimeCode(0), files},
                          {"sampled", UsdTimeCode(12), files}, // held, not interpolated
                          {"sampled", UsdTimeCode(30), later}};
    for (const Case& c : cases) {
        // The output starts with an entry that appears in no expected array. A read of the empty
        // array that returned true without clearing its output would be noticed.
        VtArray<SdfAssetPath> got{SdfAssetPath("stale")};
        ASSERT_TRUE(looks.GetAttribute(c.attribute).Get(&got, c.time)) << c.attribute;
        EXPECT_EQ(got, c.expected) << c.attribute;
    }
    // A path array is not a single path, nor an array of another type.
    SdfAssetPath single;
    VtArray<TfToken> tokens;
    VtArray<std::string> names;
    EXPECT_FALSE(looks.GetAttribute("files").Get(&single));
    EXPECT_FALSE(looks.GetAttribute("files").Get(&tokens));
    EXPECT_FALSE(looks.GetAttribute("files").Get(&names));
    EXPECT_TRUE(looks.GetAttribute("names").Get(&names));
    EXPECT_EQ(names, (VtArray<std::string>{"a", "b"}));
    VtArray<SdfAssetPath> notPaths;
    // The refusal also works the other way: strings are not read as asset paths, although both are
    // held as text.
    EXPECT_FALSE(looks.GetAttribute("names").Get(&notPaths));
    const SdfSpec* spec = read->GetSpec(SdfPath("/Looks"));
    ASSERT_TRUE(spec && spec->get("customData"));
    // Entries of a dictionary are found by their key, and a null pointer means that there is none.
    const VtValue* sources = spec->get("customData")->findEntry("sources");
    ASSERT_TRUE(sources);
    VtArray<SdfAssetPath> fromData;
    ASSERT_TRUE(sources->Get(fromData));
    EXPECT_EQ(fromData, later);
}

// Time-sampled arrays the crate keeps as floats or integers give through a
// stage what the same samples give from text: points and scales
// interpolated, rotations interpolated spherically, integers held.
TEST(CrateLayer, SampledArraysReadAtATimeAsFromText) {
    SdfLayerRefPtr text = parseLayer(R"(#usda 1.0
def Xform "A"
{
    float3[] points.timeSamples = {
        0: [(0, 0, 0), (1, 2, 3)],
        10: [(1, 1, 1), (3, 2, -1)],
    }
    half3[] scales.timeSamples = {
        0: [(1, 1, 1)],
        10: [(2, 0.5, 4)],
    }
    quatf[] rotations.timeSamples = {
        0: [(1, 0, 0, 0), (0, 1, 0, 0)],
        10: [(0, 0, 1, 0), (0, 0, 0, 1)],
    }
    int[] indices.timeSamples = {
        0: [1, 2],
        10: [3, 4],
    }
}
)");
    // The crate is made before any stage opens the text layer, so both sides start from the same
    // samples.
    const std::string bytes = crateOf(*text);
    auto crate = std::make_shared<SdfLayer>();
    std::string error;
    ASSERT_TRUE(readUsdcLayer(bytes.data(), bytes.size(), *crate, error)) << error;
    const UsdStageRefPtr textStage = UsdStage::Open(text), crateStage = UsdStage::Open(crate);
    ASSERT_TRUE(textStage && crateStage);
    const UsdPrim fromText = textStage->GetPrimAtPath(SdfPath("/A"));
    const UsdPrim fromCrate = crateStage->GetPrimAtPath(SdfPath("/A"));
    ASSERT_TRUE(fromText && fromCrate);
    // The times cover each position relative to the samples at 0 and 10: before the first, on
    // both, at two places between them, and after the last.
    for (const double t : {-1.0, 0.0, 2.5, 7.0, 10.0, 12.0}) {
        VtArray<GfVec3f> textPoints, cratePoints;
        VtArray<GfQuatf> textRotations, crateRotations;
        VtArray<int> textIndices, crateIndices;
        ASSERT_TRUE(fromText.GetAttribute("points").Get(&textPoints, UsdTimeCode(t)));
        ASSERT_TRUE(fromCrate.GetAttribute("points").Get(&cratePoints, UsdTimeCode(t)));
        EXPECT_EQ(cratePoints, textPoints) << t;
        // Scales are stored as half floats. They are fetched as untyped values and compared as
        // doubles, which needs no C++ type for half vectors.
        VtValue textScale, crateScale;
        ASSERT_TRUE(fromText.GetAttribute("scales").GetValue(textScale, UsdTimeCode(t)));
        ASSERT_TRUE(fromCrate.GetAttribute("scales").GetValue(crateScale, UsdTimeCode(t)));
        // Each value gets its own buffer, since both results are in use within the same
        // comparison.
        std::vector<double> crateScaleNumbers, textScaleNumbers;
        EXPECT_EQ(crateScale.doubles(crateScaleNumbers), textScale.doubles(textScaleNumbers)) << t;
        ASSERT_TRUE(fromText.GetAttribute("rotations").Get(&textRotations, UsdTimeCode(t)));
        ASSERT_TRUE(fromCrate.GetAttribute("rotations").Get(&crateRotations, UsdTimeCode(t)));
        EXPECT_EQ(crateRotations, textRotations) << t;
        ASSERT_TRUE(fromText.GetAttribute("indices").Get(&textIndices, UsdTimeCode(t)));
        ASSERT_TRUE(fromCrate.GetAttribute("indices").Get(&crateIndices, UsdTimeCode(t)));
        EXPECT_EQ(crateIndices, textIndices) << t;
    }
    // Between the samples, as the values show it.
    VtArray<GfVec3f> points;
    ASSERT_TRUE(fromCrate.GetAttribute("points").Get(&points, UsdTimeCode(2.5)));
    // 2.5 is a quarter of the way to 10. The second point goes from (1, 2, 3) to (3, 2, -1), so it
    // has moved by (0.5, 0, -1) and stands at (1.5, 2, 2).
    EXPECT_EQ(points, (VtArray<GfVec3f>{GfVec3f(0.25f, 0.25f, 0.25f), GfVec3f(1.5f, 2.0f, 2.0f)}));
    VtArray<GfQuatf> rotations;
    ASSERT_TRUE(fromCrate.GetAttribute("rotations").Get(&rotations, UsdTimeCode(5)));
    ASSERT_EQ(rotations.size(), 2u);
    // Half way from (1, 0, 0, 0) to (0, 0, 1, 0) along the sphere, both parts are the square root
    // of one half. A plain average would give 0.5 and a quaternion that is not of unit length.
    EXPECT_FLOAT_EQ(rotations[0].GetReal(), 0.70710677f);
    EXPECT_FLOAT_EQ(rotations[0].GetImaginary()[1], 0.70710677f);
    VtArray<int> indices;
    ASSERT_TRUE(fromCrate.GetAttribute("indices").Get(&indices, UsdTimeCode(7)));
    // Time 7 is nearer to the sample at 10, but a held value comes from the last sample at or
    // before the time, the one at 0.
    EXPECT_EQ(indices, (VtArray<int>{1, 2}));
}

// Given the owner of its bytes, the reader keeps integer and float arrays in
// those bytes where they are aligned for their type, and copies them where
// they are not; either way the values read as without an owner, and they
// keep the bytes alive after everyone else has let them go.
TEST(CrateLayer, ArraysStayInTheOwnersBytesWhereAligned) {
    const std::string crate = crateOf(*parseLayer(R"(#usda 1.0
def Mesh "M"
{
    int[] faceVertexIndices = [0, 1, 2, -7]
    point3f[] points = [(0.5, 1, -2), (3, 4, 5)]
    float[] widths = [0.25]
    quatf[] rotations = [(1, 0, 0, 0)]
}
)"));
    // This read is given no owner for the bytes; its text is the reference for both placements
    // below.
    SdfLayer plain;
    std::string error;
    ASSERT_TRUE(readUsdcLayer(crate.data(), crate.size(), plain, error)) << error;
    const std::string expected = writeUsdaLayer(plain);
    // One extra byte in front moves the arrays off the four-byte boundaries that ints and floats
    // need, without changing the crate itself.
    for (const std::size_t shift : {std::size_t(0), std::size_t(1)}) {
        // The crate at an offset of `shift` bytes into its owner's buffer.
        auto bytes = std::make_shared<std::string>(std::string(shift, '\0') + crate);
        // These two pointers serve as addresses to compare with once the buffer belongs to the
        // layer alone.
        const char* begin = bytes->data() + shift;
        const char* end = begin + crate.size();
        // This overload takes the owner together with the range inside its buffer, so the crate
        // does not have to start where the buffer starts.
        SdfLayerRefPtr layer = SdfLayer::OpenFromMemory(bytes, begin, crate.size(), "owned.usdc");
        // The test gives up its own hold here. From now on the buffer lives only as long as the
        // layer, or a value taken from it, keeps it.
        bytes.reset();
        ASSERT_TRUE(layer) << shift;
        for (const char* name : {"/M.faceVertexIndices", "/M.points", "/M.widths", "/M.rotations"}) {
            const VtValue* v = layer->GetSpec(SdfPath(name))->get("default");
            // Storage other than doubles means that the array is kept in its own element type, and
            // `storedData` then points to those elements.
            ASSERT_TRUE(v && v->storage != VtValue::Storage::Doubles) << name;
            const char* at = static_cast<const char*>(v->storedData);
            // An address between the two ends means the value refers to the crate's bytes; one
            // outside means it has a copy.
            const bool inPlace = at >= begin && at < end;
            // Quaternions are reordered, so always copied.
            EXPECT_EQ(inPlace, shift == 0 && std::string(name) != "/M.rotations") << name << " at shift " << shift;
        }
        EXPECT_EQ(writeUsdaLayer(*layer), expected) << shift;
        // A copy of a value shares the bytes and outlives the layer.
        VtValue indices = *layer->GetSpec(SdfPath("/M.faceVertexIndices"))->get("default");
        // The layer goes away before the copied value is read. At shift 0 that value points into
        // the buffer, so the read is valid only because the value itself holds on to the owner.
        layer.reset();
        std::vector<int> read;
        ASSERT_TRUE(indices.Get(read));
        EXPECT_EQ(read, (std::vector<int>{0, 1, 2, -7})) << shift;
    }
}

TEST(CrateLayer, LargeLayersAreChunkFreeAndValuesShared) {
    // Equal arrays are written once.
    std::string text = "#usda 1.0\ndef Mesh \"A\"\n{\n    int[] a = [";
    // 5000 numbers plus the closing 1 make 5001 ints, about 20,000 bytes when stored plainly.
    for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7 % 1000) + ", ";
    text += "1]\n}\n";
    std::string twice = text;
    // Inserts a second attribute before the last closing brace. The copied piece runs from the
    // opening bracket to the closing one, so both lists are the same.
    twice.insert(twice.rfind('}'), "    int[] b = " + text.substr(text.find("= [") + 2, text.rfind(']') - text.find("= [") - 1) + "\n");
    const std::string one = crateOf(*parseLayer(text)), two = crateOf(*parseLayer(twice));
    // The second attribute may add its name, path and spec, for which 200 bytes are allowed. A
    // second copy of the numbers would take a hundred times as much.
    EXPECT_LT(two.size(), one.size() + 200);
}

TEST(CrateLayer, IntegerArraysKeepTheirValuesOrAreRefused) {
    // An array equal to an earlier one is shared, and the arrays after it
    // still read back whole.
    const std::string shared = "#usda 1.0\ndef Mesh \"A\"\n{\n    int[] a = [3, -4, 5]\n    int[] b = [3, -4, 5]\n"
                               "    int[] c = [2147483647, -2147483648, 0]\n    float3[] d = [(0.5, 1, 2)]\n}\n";
    SdfLayer layer;
    std::string error;
    const std::string crate = crateOf(*parseLayer(shared));
    ASSERT_TRUE(readUsdcLayer(crate.data(), crate.size(), layer, error)) << error;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int and would
    // give the literal a wider type before the minus sign applies.
    const std::pair<const char*, std::vector<int>> arrays[] = {
        {"/A.a", {3, -4, 5}}, {"/A.b", {3, -4, 5}}, {"/A.c", {2147483647, -2147483647 - 1, 0}}};
    for (const auto& [path, expected] : arrays) {
        std::vector<int> values;
        ASSERT_TRUE(layer.GetSpec(SdfPath(path))->get("default")->Get(values)) << path;
        EXPECT_EQ(values, expected) << path;
    }
    // The array d is written after the shared one, so a wrong position left behind by the sharing
    // would show in these floats.
    std::vector<GfVec3f> points;
    ASSERT_TRUE(layer.GetSpec(SdfPath("/A.d"))->get("default")->Get(points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], GfVec3f(0.5f, 1, 2));
    // Numbers that int32 cannot hold are refused, naming the attribute, at
    // either place of a pair of numbers and in an odd array's last one.
    for (const char* number : {"2147483648", "-2147483649", "1.5", "-0.5", "nan", "inf", "-inf", "1e300"}) {
        for (const std::string& list : {std::string("1, ") + number, number + std::string(", 1"), std::string("1, 2, ") + number}) {
            // The text reader accepts these lists, as its numbers are doubles with no range
            // attached. It is the crate writer that first has to fit them into 32 bits and so has
            // to refuse.
            SdfLayerRefPtr bad = parseLayer("#usda 1.0\ndef Mesh \"A\"\n{\n    int[] a = [" + list + "]\n}\n");
            std::string bytes, why;
            EXPECT_FALSE(writeUsdcLayer(*bad, bytes, why)) << list;
            EXPECT_NE(why.find("/A.a"), std::string::npos) << why;
            EXPECT_NE(why.find("out of the type's range"), std::string::npos) << why;
        }
    }
}

// ---- damaged crates ----

struct Sections {
    // Start offset and size in bytes, by section name. The map sorts by name, so a table of
    // contents written from it lists the sections in that order, whatever their order in the file.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> ranges;
};

// Follows the crate's layout: byte 16 holds the offset of the table of contents, which is a 64-bit
// count followed by entries of 32 bytes, each a name padded to 16 bytes, a start and a size.
// Nothing is checked against the end of the data, so it may be given only whole crates, such as
// those the writer makes.
Sections sectionsOf(const std::string& crate) {
    Sections s;
    std::int64_t toc;
    std::memcpy(&toc, crate.data() + 16, 8);
    std::uint64_t count;
    std::memcpy(&count, crate.data() + toc, 8);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Entry i starts 8 bytes for the count plus 32 for each earlier entry after the table's
        // start. The values are copied out, as a char buffer promises no alignment for 64-bit
        // numbers.
        const char* e = crate.data() + toc + 8 + 32 * i;
        std::uint64_t start, size;
        std::memcpy(&start, e + 16, 8);
        std::memcpy(&size, e + 24, 8);
        // The name is read up to its first zero byte, so it has to be shorter than the 16 bytes it
        // is padded to.
        s.ranges[std::string(e)] = {start, size};
    }
    return s;
}

// Overwrites bytes in place and never grows the string, so `at` plus the size of T must lie inside
// it. T sets how many bytes are written, which is why most callers spell it out instead of leaving
// it to the literal.
template <typename T>
void poke(std::string& bytes, std::uint64_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// Replaces a section by new bytes appended at the end, with a new table of contents.
std::string replaceSection(const std::string& crate, const std::string& name, const std::string& body) {
    Sections s = sectionsOf(crate);
    std::int64_t toc;
    std::memcpy(&toc, crate.data() + 16, 8);
    // Everything before the old table is kept as it was, the replaced section included, so the
    // offsets of the other sections and of values stay valid. This relies on the table being the
    // last thing in the file. The result has the same form, so a second section can be replaced in
    // turn.
    std::string out = crate.substr(0, static_cast<std::size_t>(toc));
    // Taken before the body is appended, when the size of the output is still the position at
    // which the body will start.
    s.ranges[name] = {out.size(), body.size()};
    out += body;
    const std::int64_t newToc = static_cast<std::int64_t>(out.size());
    std::uint64_t n = s.ranges.size();
    out.append(reinterpret_cast<const char*>(&n), 8);
    for (const auto& [section, range] : s.ranges) {
        char padded[16] = {};
        // The array starts as zeros, which supplies the padding. The name must not be longer than
        // 16 bytes.
        std::memcpy(padded, section.data(), section.size());
        out.append(padded, 16);
        out.append(reinterpret_cast<const char*>(&range.first), 8);
        out.append(reinterpret_cast<const char*>(&range.second), 8);
    }
    // The header still points to where the old table was, and that place now holds the new body.
    poke(out, 16, newToc);
    return out;
}

// Integers are coded, then compressed, and the compressed size goes in front as 64 bits. The
// number of integers is not part of the result; the sections and arrays built below state it
// themselves.
std::string compressedInts(const std::vector<std::int32_t>& values) {
    std::string e, c, out;
    crate::encodeInts(values, e);
    crate::compressContainer(e.data(), e.size(), c);
    std::uint64_t n = c.size();
    out.append(reinterpret_cast<const char*>(&n), 8);
    return out + c;
}

// The bytes of a number as they lie in memory. The type argument fixes the width, so callers name
// it whenever a literal would have another type.
template <typename T>
std::string raw(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// Expects the crate to be refused and hands back the reason. If it is read after all, that failure
// is recorded here and the caller goes on with whatever message there is.
std::string readError(const std::string& bytes) {
    SdfLayer layer;
    std::string error;
    EXPECT_FALSE(readUsdcLayer(bytes.data(), bytes.size(), layer, error));
    return error;
}

TEST(CrateLayer, DamagedCratesAreRefusedNamingTheFault) {
    const std::string good = crateOf(*parseLayer(kAllTypes));
    Sections s = sectionsOf(good);
    std::int64_t toc;
    // The cases below change known places of a valid crate, so each is meant to trip on one fault.
    // The table's offset and the start of the tokens are the two places they work from.
    std::memcpy(&toc, good.data() + 16, 8);
    const auto tokens = s.ranges["TOKENS"].first;

    struct Case {
        const char* what;
        std::string bytes;
        const char* expect;
    };
    std::vector<Case> cases;
    // 40 bytes are the count of 8 and one entry of 32. The count promises more entries than the
    // file still holds.
    cases.push_back({"cut inside the table of contents", good.substr(0, static_cast<std::size_t>(toc) + 40), "table of contents"});
    {
        std::string b = good;
        poke<std::int64_t>(b, 16, static_cast<std::int64_t>(good.size()) + 8);
        cases.push_back({"table of contents beyond the file", b, "table of contents lies beyond the file"});
    }
    {
        std::string b = good;
        // The section starts with the number of tokens. A claim of 2 to the power 40 has to be
        // refused by comparing it with the data, before memory is set aside for it.
        poke<std::uint64_t>(b, tokens, 1ull << 40);
        cases.push_back({"2^40 tokens", b, "the TOKENS section declares more tokens"});
    }
    {
        std::string b = good;
        std::uint64_t compressed;
        // After the number of tokens come the uncompressed size, at 8, and the compressed size, at
        // 16. A byte of LZ4 data can stand for at most 255 bytes of output, so the claim written
        // here is more than the data could ever give.
        std::memcpy(&compressed, good.data() + tokens + 16, 8);
        poke<std::uint64_t>(b, tokens + 8, compressed * 255 + 17);
        cases.push_back({"LZ4 claim beyond 255 times", b, "TOKENS section: its size claim exceeds"});
    }
    {
        // Specs whose integer coding holds fewer values than stated.
        std::string b = good;
        std::uint64_t count;
        std::memcpy(&count, good.data() + s.ranges["SPECS"].first, 8);
        // Only the count is raised. The three integer arrays behind it are intact and therefore
        // run out before the stated number is reached.
        poke<std::uint64_t>(b, s.ranges["SPECS"].first, count + 400);
        cases.push_back({"fewer integers than stated", b, "the SPECS section"});
    }
    std::uint64_t pathCount;
    std::memcpy(&pathCount, good.data() + s.ranges["PATHS"].first, 8);
    // Builds a path table from three arrays of equal length: the index of the path, the token of
    // its last element and the jump. A jump of -1 means that only a child follows, -2 that nothing
    // follows, and a positive number that a child follows and a sibling stands that many entries
    // further on.
    auto pathsWith = [&](std::vector<std::int32_t> indices, std::vector<std::int32_t> elements, std::vector<std::int32_t> jumps) {
        std::string body = raw<std::uint64_t>(indices.size()) + raw<std::uint64_t>(indices.size());
        body += compressedInts(indices) + compressedInts(elements) + compressedInts(jumps);
        return replaceSection(good, "PATHS", body);
    };
    // Entry 1 puts its sibling 7 entries further on, at 8, in a table of three.
    cases.push_back({"a jump that leaves the table", pathsWith({0, 1, 2}, {0, 1, 1}, {-1, 7, -2}), "a jump leaves the path table"});
    // With a jump of 1, entry 1 names entry 2 as its sibling, but the entry right after it is also
    // its child. Entry 2 would be visited twice.
    cases.push_back({"a jump that revisits an entry", pathsWith({0, 1, 2}, {0, 1, 2}, {-1, 1, -2}), "visits an entry twice"});
    {
        // A single chain: each entry has only the next one as its child and the last one ends it,
        // so 1100 entries are 1100 levels deep.
        const int depth = 1100;
        std::vector<std::int32_t> indices, elements, jumps;
        for (int i = 0; i < depth; ++i) {
            indices.push_back(i);
            elements.push_back(1);
            jumps.push_back(i + 1 < depth ? -1 : -2);
        }
        cases.push_back({"a path tree deeper than 1024 levels", pathsWith(indices, elements, jumps), "nested deeper than 1024 levels"});
    }
    {
        std::uint64_t count;
        std::memcpy(&count, good.data() + s.ranges["SPECS"].first, 8);
        std::vector<std::int32_t> paths(count, 0), sets(count, 0), types(count, 6);
        // The count of paths was read from the good crate, so this index is past the end whatever
        // the layer holds. The other arrays have the right length, which leaves this index as the
        // fault to find.
        paths[1] = static_cast<std::int32_t>(pathCount) + 5;
        types[0] = 7;
        std::string body = raw<std::uint64_t>(count) + compressedInts(paths) + compressedInts(sets) + compressedInts(types);
        cases.push_back({"a spec naming a path beyond the paths", replaceSection(good, "SPECS", body), "path index beyond the paths"});
    }
    {
        // A field whose value rep points beyond the file.
        std::string body = raw<std::uint64_t>(1) + compressedInts({1});
        // The two flags say that the value is neither an array nor stored in the rep itself, so
        // the payload is an offset. The 1000 bytes of margin keep it outside the file after the
        // two replacements below have made the file longer.
        std::string reps = raw<std::uint64_t>(crate::makeRep(crate::Vec3d, false, false, good.size() + 1000)), c;
        crate::compressContainer(reps.data(), reps.size(), c);
        body += raw<std::uint64_t>(c.size()) + c;
        std::string b = replaceSection(good, "FIELDS", body);
        // One field set that lists field 0 and is closed by -1, so the field with the bad offset
        // is in use.
        std::string sets = raw<std::uint64_t>(2) + compressedInts({0, -1});
        b = replaceSection(b, "FIELDSETS", sets);
        cases.push_back({"a value rep beyond the file", b, "offset lies beyond the file"});
    }
    {
        std::string b = good;
        // Byte 9 is the minor version. The same string serves for both cases, because the list
        // stores a copy each time.
        b[9] = 3;
        cases.push_back({"version 0.3.0", b, "crate version 0.3.0 is not supported."});
        b[9] = 11;
        cases.push_back({"version 0.11.0", b, "crate version 0.11.0 is not supported."});
    }
    for (const auto& c : cases) {
        const std::string error = readError(c.bytes);
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    }
    // Every cut of the file is refused or read, never read out of bounds.
    for (std::size_t cut = 0; cut < good.size(); cut += 7) {
        SdfLayer layer;
        std::string error;
        // The result is ignored, since a cut may or may not leave a readable crate; what counts is
        // that the call returns. Steps of 7 bytes make the cuts fall at varying places within the
        // 8-byte fields.
        readUsdcLayer(good.data(), cut, layer, error);
    }
}

TEST(CrateLayer, ReadsCompressedArraysOfOtherWriters) {
    // The writer leaves arrays uncompressed; other writers compress integer
    // arrays and floating-point arrays (as integers, or as a table with
    // indices). The fields' reps are pointed at such arrays.
    const std::string good = crateOf(*parseLayer("#usda 1.0\ndef Mesh \"M\"\n{\n    int[] a = [9]\n    float[] f = [9]\n"
                                            "    double[] g = [9]\n}\n"));
    Sections s = sectionsOf(good);
    // The section holds the number of fields, the size of the compressed name indices, those
    // indices, the size of the compressed reps and the reps. The offsets below follow from that
    // order.
    const auto [fieldsStart, fieldsSize] = s.ranges["FIELDS"];
    std::uint64_t count;
    std::memcpy(&count, good.data() + fieldsStart, 8);
    std::uint64_t namesSize;
    std::memcpy(&namesSize, good.data() + fieldsStart + 8, 8);
    // Taken over unread together with its size of 8 bytes, because only the reps change.
    const std::string namesPart = good.substr(fieldsStart + 8, 8 + namesSize);
    std::uint64_t repsSize;
    std::memcpy(&repsSize, good.data() + fieldsStart + 16 + namesSize, 8);
    std::string reps, error;
    // Each rep takes 8 bytes, so the number of fields gives the exact size to decompress to.
    ASSERT_TRUE(crate::decompressContainer(good.data() + fieldsStart + 24 + namesSize, repsSize, count * 8, reps, error));

    const std::vector<std::int32_t> ints{5, 6, 7, 100000, -3};
    // Makes a new crate from the good one: the arrays are added where the table of contents was,
    // the reps are pointed at them, the old table is put back behind them, and the FIELDS section
    // is then replaced.
    auto build = [&](const std::vector<std::int32_t>& indices, bool floatTable = false) {
        std::int64_t toc;
        std::memcpy(&toc, good.data() + 16, 8);
        std::string file = good.substr(0, static_cast<std::size_t>(toc));
        // Returns the offset at which the bytes start, which is the payload a rep needs.
        auto append = [&](const std::string& bytes) {
            const std::uint64_t at = file.size();
            file += bytes;
            return at;
        };
        const std::uint64_t intArray = append(raw<std::uint64_t>(ints.size()) + compressedInts(ints));
        // A compressed float array has a letter after its count: "i" when the values are stored as
        // integers, "t" when a table of distinct values is followed by an index for each element.
        const std::uint64_t floatInts = append(raw<std::uint64_t>(ints.size()) + "i" + compressedInts(ints));
        // Four elements from a table of two: the element count has 64 bits, the table size 32, and
        // the table values are stored plainly. Only the indices are compressed.
        const std::uint64_t doubleTable = append(raw<std::uint64_t>(4) + "t" + raw<std::uint32_t>(2) + raw<double>(0.25) +
                                                 raw<double>(-1.5) + compressedInts(indices));
        const std::uint64_t floatsTable = append(raw<std::uint64_t>(4) + "t" + raw<std::uint32_t>(2) + raw<float>(0.1f) +
                                                 raw<float>(-1.5f) + compressedInts(indices));
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t rep;
            std::memcpy(&rep, reps.data() + 8 * i, 8);
            // Reps that are not arrays, such as those of type names, are left as they are.
            if (!(rep & crate::kArrayBit)) continue;
            const crate::Type t = crate::repType(rep);
            const std::uint64_t at = t == crate::Int     ? intArray
                                     : t == crate::Float ? (floatTable ? floatsTable : floatInts)
                                                         : doubleTable;
            // The type is kept and the array bit is set again, so the reps can be redirected once
            // more when the function is called a second time, although it changes them in the
            // shared string.
            rep = crate::makeRep(t, true, false, at) | crate::kCompressedBit;
            std::memcpy(reps.data() + 8 * i, &rep, 8);
        }
        std::string packed;
        crate::compressContainer(reps.data(), reps.size(), packed);
        std::string fields = raw<std::uint64_t>(count) + namesPart + raw<std::uint64_t>(packed.size()) + packed;
        file += good.substr(static_cast<std::size_t>(toc));
        // The old table now ends the file, so it starts at the file's size less the table's own
        // length. The header has to say so before replaceSection reads it.
        poke<std::int64_t>(file, 16, static_cast<std::int64_t>(file.size() - (good.size() - static_cast<std::size_t>(toc))));
        return replaceSection(file, "FIELDS", fields);
    };
    const std::string file = build({1, 0, 0, 1});
    SdfLayer layer;
    ASSERT_TRUE(readUsdcLayer(file.data(), file.size(), layer, error)) << error;
    std::vector<int> a;
    std::vector<float> f;
    std::vector<double> g;
    ASSERT_TRUE(layer.GetSpec(SdfPath("/M.a"))->get("default")->Get(a));
    ASSERT_TRUE(layer.GetSpec(SdfPath("/M.f"))->get("default")->Get(f));
    ASSERT_TRUE(layer.GetSpec(SdfPath("/M.g"))->get("default")->Get(g));
    EXPECT_EQ(a, ints);
    EXPECT_EQ(f, (std::vector<float>{5, 6, 7, 100000, -3}));
    // The indices 1, 0, 0, 1 into the table (0.25, -1.5) give -1.5, 0.25, 0.25, -1.5.
    EXPECT_EQ(g, (std::vector<double>{-1.5, 0.25, 0.25, -1.5}));
    // Floats coded as integers are still floats: no integer read, and their
    // doubles are the integers.
    std::vector<int> fAsInts;
    std::vector<double> fAsDoubles;
    EXPECT_FALSE(layer.GetSpec(SdfPath("/M.f"))->get("default")->Get(fAsInts));
    ASSERT_TRUE(layer.GetSpec(SdfPath("/M.f"))->get("default")->Get(fAsDoubles));
    EXPECT_EQ(fAsDoubles, (std::vector<double>{5, 6, 7, 100000, -3}));
    // A float table gives its floats.
    const std::string tabled = build({1, 0, 0, 1}, true);
    SdfLayer tabledLayer;
    ASSERT_TRUE(readUsdcLayer(tabled.data(), tabled.size(), tabledLayer, error)) << error;
    ASSERT_TRUE(tabledLayer.GetSpec(SdfPath("/M.f"))->get("default")->Get(f));
    EXPECT_EQ(f, (std::vector<float>{-1.5f, 0.1f, 0.1f, -1.5f}));
    ASSERT_TRUE(tabledLayer.GetSpec(SdfPath("/M.f"))->get("default")->Get(fAsDoubles));
    // The table holds 0.1 rounded to float, and widening does not bring the lost digits back. The
    // expected value is therefore double(0.1f) and not 0.1.
    EXPECT_EQ(fAsDoubles, (std::vector<double>{-1.5, double(0.1f), double(0.1f), -1.5}));

    // A table index beyond the table is refused.
    EXPECT_NE(readError(build({1, 0, 0, 2})).find("indexes beyond its table"), std::string::npos);
}

TEST(CrateLayer, FieldsOfUnknownValueTypesAreDroppedWithOneWarning) {
    const std::string good = crateOf(*parseLayer("#usda 1.0\ndef Mesh \"M\"\n{\n    int a = 1\n    int b = 2\n    float c = 3\n}\n"));
    Sections s = sectionsOf(good);
    const auto [fieldsStart, fieldsSize] = s.ranges["FIELDS"];
    std::uint64_t count, namesSize, repsSize;
    std::memcpy(&count, good.data() + fieldsStart, 8);
    std::memcpy(&namesSize, good.data() + fieldsStart + 8, 8);
    std::memcpy(&repsSize, good.data() + fieldsStart + 16 + namesSize, 8);
    std::string reps, error;
    // Both checks on the reps depend on this: they are changed in uncompressed form and compressed
    // again below.
    ASSERT_TRUE(crate::decompressContainer(good.data() + fieldsStart + 24 + namesSize, repsSize, count * 8, reps, error));
    // Every inlined int becomes a value of a type this reader does not know.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t rep;
        std::memcpy(&rep, reps.data() + 8 * i, 8);
        // The type changes and the rep is marked as holding its value itself, with payload 0, so
        // there is no data that could be read for it.
        if (crate::repType(rep) == crate::Int) rep = crate::makeRep(crate::UnregisteredValue, false, true, 0);
        std::memcpy(reps.data() + 8 * i, &rep, 8);
    }
    std::string packed;
    crate::compressContainer(reps.data(), reps.size(), packed);
    // Only the reps and their size are new; the count and the name indices are the old ones, so
    // each field keeps its name.
    const std::string fields = raw<std::uint64_t>(count) + good.substr(fieldsStart + 8, 8 + namesSize) +
                               raw<std::uint64_t>(packed.size()) + packed;
    const std::string file = replaceSection(good, "FIELDS", fields);
    std::vector<std::string> warnings;
    // The sink is exchanged only around the open, as the callback writes to a local list.
    DiagnosticSink previous = setDiagnosticSink({[&](const std::string& w) { warnings.push_back(w); }, nullptr});
    SdfLayerRefPtr layer = SdfLayer::OpenFromMemory(file, "unknown.usdc");
    setDiagnosticSink(previous);
    ASSERT_TRUE(layer);
    // The attribute itself is still there, because its spec is looked up and used without a check.
    // Only the field with the unknown type is gone.
    EXPECT_FALSE(layer->GetSpec(SdfPath("/M.a"))->get("default"));
    EXPECT_FALSE(layer->GetSpec(SdfPath("/M.b"))->get("default"));
    EXPECT_TRUE(layer->GetSpec(SdfPath("/M.c"))->get("default"));
    // Two values were dropped, yet the comparison with the whole list allows a single warning,
    // which names the layer and not the fields.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "USD: 'unknown.usdc' holds fields of value types this reader does not know; they were dropped."}));
}

// The value reps of the FIELDS section, in field order.
std::vector<std::uint64_t> fieldReps(const std::string& crate) {
    // Walks the same layout as the tests above: the name indices are skipped by their stated size,
    // and the reps behind them are decompressed to 8 bytes per field.
    Sections s = sectionsOf(crate);
    const std::uint64_t start = s.ranges["FIELDS"].first;
    std::uint64_t count, namesSize, repsSize;
    std::memcpy(&count, crate.data() + start, 8);
    std::memcpy(&namesSize, crate.data() + start + 8, 8);
    std::memcpy(&repsSize, crate.data() + start + 16 + namesSize, 8);
    std::string bytes, error;
    EXPECT_TRUE(crate::decompressContainer(crate.data() + start + 24 + namesSize, repsSize, count * 8, bytes, error))
        << error;
    std::vector<std::uint64_t> reps(bytes.size() / 8);
    std::memcpy(reps.data(), bytes.data(), reps.size() * 8);
    return reps;
}

// Every empty array, however it was authored (an empty text list or an empty
// typed array set through the stage), is written as OpenUSD's crates hold
// it: an array rep with payload 0 and no data block. The reader takes that
// form and the out-of-line block that counts 0 elements alike.
TEST(CrateLayer, EmptyArraysHaveNoDataBlock) {
    struct Case {
        const char* typeName;
        // Set takes the C++ type of the array, which differs from row to row, so each row wraps
        // its own call behind one signature.
        std::function<bool(const UsdAttribute&)> setEmpty;
    };
    const Case cases[] = {
        {"int[]", [](const UsdAttribute& a) { return a.Set(VtArray<int>()); }},
        {"float[]", [](const UsdAttribute& a) { return a.Set(VtArray<float>()); }},
        {"double[]", [](const UsdAttribute& a) { return a.Set(VtArray<double>()); }},
        {"point3f[]", [](const UsdAttribute& a) { return a.Set(VtArray<GfVec3f>()); }},
        {"texCoord2f[]", [](const UsdAttribute& a) { return a.Set(VtArray<GfVec2f>()); }},
        {"double3[]", [](const UsdAttribute& a) { return a.Set(VtArray<GfVec3d>()); }},
        {"quatf[]", [](const UsdAttribute& a) { return a.Set(VtArray<GfQuatf>()); }},
        {"matrix4d[]", [](const UsdAttribute& a) { return a.Set(VtArray<GfMatrix4d>()); }},
        {"token[]", [](const UsdAttribute& a) { return a.Set(VtArray<TfToken>()); }},
        {"string[]", [](const UsdAttribute& a) { return a.Set(VtArray<std::string>()); }},
        {"asset[]", [](const UsdAttribute& a) { return a.Set(VtArray<SdfAssetPath>()); }},
    };
    // The same types from text, and a GeomSubset without faces as the
    // USD export writes one per unused material.
    std::string text = "#usda 1.0\ndef Mesh \"Text\"\n{\n    int[] kept = [7]\n";
    // The index in the table comes from the address of the element, so the loop has to go over
    // references; a copy would have another address. Names such as empty_0 are then the same on
    // both prims.
    for (const Case& c : cases) text += std::string("    ") + c.typeName + " empty_" + std::to_string(&c - cases) + " = []\n";
    text += "    def GeomSubset \"unused\"\n    {\n        int[] indices = []\n    }\n}\n";
    SdfLayerRefPtr layer = parseLayer(text);
    UsdStageRefPtr stage = UsdStage::Open(layer);
    // The prim is defined in the stage's root layer, which is the parsed layer itself. Writing
    // that layer therefore covers both the arrays from text and those set through the API.
    UsdPrim prim = stage->DefinePrim(SdfPath("/Typed"), "Mesh");
    for (const Case& c : cases)
        ASSERT_TRUE(c.setEmpty(prim.CreateAttribute(std::string("empty_") + std::to_string(&c - cases), SdfValueTypeName(c.typeName))))
            << c.typeName;
    const std::string crate = crateOf(*layer);
    // Equal values share one field, so each type's empty array is one rep
    // (the subset's indices share the int[] one).
    std::set<crate::Type> emptyTypes;
    std::size_t blocks = 0;
    for (std::uint64_t rep : fieldReps(crate)) {
        if (!(rep & crate::kArrayBit)) continue;
        // An offset of 0 would point at the file's signature, so a payload of 0 cannot be mistaken
        // for the position of a data block.
        if ((rep & crate::kPayloadMask) == 0) {
            emptyTypes.insert(crate::repType(rep));
            continue;
        }
        // The one array with elements: a data block that counts them.
        ++blocks;
        std::uint64_t count;
        // The payload is the offset of the block, and the block begins with its element count as
        // 64 bits.
        std::memcpy(&count, crate.data() + (rep & crate::kPayloadMask), 8);
        EXPECT_EQ(count, 1u);
    }
    // Counts different crate types, not attributes, so the rows must differ in their stored type.
    // A row for float3[], for example, would share its type with point3f[] and break this count.
    EXPECT_EQ(emptyTypes.size(), std::size(cases));
    EXPECT_EQ(blocks, 1u);
    SdfLayer back;
    std::string error;
    ASSERT_TRUE(readUsdcLayer(crate.data(), crate.size(), back, error)) << error;
    EXPECT_EQ(writeUsdaLayer(back), writeUsdaLayer(*layer));
    // Starts with one element so that the check for an empty result fails if the read leaves its
    // output alone.
    std::vector<int> indices{1};
    ASSERT_TRUE(back.GetSpec(SdfPath("/Text/unused.indices"))->get("default")->Get(indices));
    EXPECT_TRUE(indices.empty());

    // The other form: the one array's data block stating 0 elements.
    std::string blockForm = crate;
    // Only the one array with elements has a payload other than 0, so only its count is
    // overwritten. The number that follows it stays in the file and must not be read.
    for (std::uint64_t rep : fieldReps(crate))
        if ((rep & crate::kArrayBit) && (rep & crate::kPayloadMask) != 0) poke<std::uint64_t>(blockForm, rep & crate::kPayloadMask, 0);
    SdfLayer fromBlock;
    ASSERT_TRUE(readUsdcLayer(blockForm.data(), blockForm.size(), fromBlock, error)) << error;
    indices = {1};
    // This array held 7 in the text. It now reads as empty, which shows that the count in the
    // block decides and not the bytes behind it.
    ASSERT_TRUE(fromBlock.GetSpec(SdfPath("/Text.kept"))->get("default")->Get(indices));
    EXPECT_TRUE(indices.empty());
}

TEST(CrateLayer, IntegerCodingAndContainer) {
    // Small equal steps, jumps in both directions and a last step from 70002 down to -2147483647.
    // That difference does not fit into 32 bits, so a coding by differences has to wrap around and
    // still give the value back.
    const std::vector<std::int32_t> values{0, 1, 2, 3, 100, -5000, 70000, 70001, 70002, -2147483647};
    std::string encoded;
    crate::encodeInts(values, encoded);
    // The bound depends on the number of values alone, so it can size a buffer before anything is
    // encoded.
    EXPECT_LE(encoded.size(), crate::encodedIntsBound(values.size()));
    std::vector<std::int32_t> back;
    // The encoded bytes do not say how many values they hold; the reader has to pass the count.
    ASSERT_TRUE(crate::decodeInts(encoded, values.size(), back));
    EXPECT_EQ(back, values);
    // Fewer bytes than the codes ask for.
    EXPECT_FALSE(crate::decodeInts(encoded.substr(0, encoded.size() - 1), values.size(), back));
    std::string container, out, error;
    crate::compressContainer(encoded.data(), encoded.size(), container);
    // The size passed in is the limit for the output, and here it is exactly what the data needs.
    ASSERT_TRUE(crate::decompressContainer(container.data(), container.size(), encoded.size(), out, error)) << error;
    EXPECT_EQ(out, encoded);
    // A block that would decompress past its limit is refused.
    EXPECT_FALSE(crate::decompressContainer(container.data(), container.size(), encoded.size() - 1, out, error));
    // Chunked containers: a chunk size beyond the block.
    std::string chunked = std::string(1, '\1') + raw<std::int32_t>(1000) + "x";
    // The first byte announces one chunk and the next four give its size as 1000, but a single
    // byte follows.
    EXPECT_FALSE(crate::decompressContainer(chunked.data(), chunked.size(), 100, out, error));
}

} // namespace
} // namespace usdkit
