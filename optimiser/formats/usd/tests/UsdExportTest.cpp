// The USD writer: the layer it writes is read back with the USD layer and
// checked prim by prim; USDZ packages are checked entry by entry.
#include "asset/Asset.h"
#include "asset/Skin.h"
#include "material/Material.h"
#include "mesh/BufferData.h"
#include "mesh/Mesh.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "texture/ImageOps.h"
#include "usd/UsdExport.h"
#include "usd/UsdExportRecords.h"
#include "usd/UsdFormat.h"
#include "usdkit/ShadeSchemas.h"
#include "usdkit/ZipFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace tsnx {
namespace {

namespace fs = std::filesystem;
using namespace usdkit;

// Two triangles over a unit square in the plane z = 0, sharing the corners 0 and 2. Many expected
// values below are derived from these numbers: 4 points, 6 corners, and the names and counts of
// the mesh prims. A change here shows up in most of the tests.
std::shared_ptr<Mesh> quadMesh() {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The corner list 0, 1, 2, 0, 2, 3 is also given to the normals and to UV set 0. With equal
    // normal and position indices the writer can keep the normals as one value per point.
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    // Four normals chosen to exercise the cleaning: a zero vector, one of length 2, one already of
    // unit length and one with a NaN component. They must come out as (1, 0, 0), (0, 0, 1), (0.6,
    // 0.8, 0) and (0, 1, 0).
    mesh->normals = tsn::DoubleVector{0, 0, 0, 0, 0, 2, 0.6, 0.8, 0, NAN, 1, 0};
    mesh->normalIndices = mesh->indices;
    mesh->getOrCreateUVSet(0) = tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1};
    mesh->getOrCreateUVIndices(0) = mesh->indices;
    // An Asset starts with a default material at index 0, so index 1 is the first material a test
    // adds itself. Tests that add none set the index back to 0 where the material matters.
    mesh->materialIndex = 1;
    return mesh;
}

// A one-second animation that turns a node by a half turn about z.
Animation halfTurnOf(const Node& node) {
    // The result refers to the node by its id alone. A test may therefore build the animation
    // first and copy the node into the tree later, as long as the copy keeps the id.
    Animation animation;
    Animation::Sampler sampler;
    const float times[] = {0.0f, 1.0f};
    // Quaternions are stored as x, y, z, w: (0, 0, 0, 1) is no rotation and (0, 0, 1, 0) is half a
    // turn about z. At 24 time codes per second the two keys land on the codes 0 and 24.
    const float rotations[] = {0, 0, 0, 1, 0, 0, 1, 0};
    sampler.input = std::make_shared<BufferDataT<float>>(BufferData::Scalar, times, 2);
    sampler.output = std::make_shared<BufferDataT<float>>(BufferData::Vec4, rotations, 2);
    animation.samplers = {sampler};
    // The channel's sampler index is not set here, so the default has to mean sampler 0, the one
    // sampler of this animation.
    Animation::Channel rotate;
    rotate.target.node = node.id;
    rotate.target.path = "rotation";
    animation.channels = {rotate};
    return animation;
}

// Gives each test an empty folder of its own and the helpers that write an asset into it. The
// tests compare whole folder listings, so nothing else may write there.
class UsdExport : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The last argument 1 replaces a value the
    // environment already has, so the tests use the plugins of this build and not those of the
    // caller's shell.
    static void SetUpTestSuite() { setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1); }
    void SetUp() override {
        // The process id together with the test name keeps tests apart when several runs or
        // several tests go on at the same time.
        dir = fs::temp_directory_path() / ("tsn-usd-export-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // With TSN_KEEP set to any value, even an empty one, the folder stays behind so that the
    // written layers can be looked at.
    void TearDown() override { if (!getenv("TSN_KEEP")) fs::remove_all(dir); }
    // Writes the text form and opens the result as a stage. The checks inside are EXPECTs, which
    // do not end the calling test, so the stage may be null and callers need an ASSERT_TRUE before
    // they use it.
    UsdStageRefPtr writeAndOpen(const Asset& asset, UsdExportFiles* files = nullptr) {
        std::string layer = (dir / "model.usd").string();
        // Without a files record the full path is passed; with one, the bare layer name is passed
        // and the folder is given by the third argument alone. The record then returns texture
        // names relative to that folder.
        EXPECT_TRUE(exportUSD(asset, files ? "model.usd" : layer, dir.string(), false, files, nullptr));
        // The export was asked for "model.usd", but the form decides the extension: text goes to
        // model.usda and the binary form to model.usdc.
        auto stage = UsdStage::Open((dir / "model.usda").string());
        EXPECT_TRUE(stage);
        return stage;
    }
    // The asset as "model.<form>" in the folder (usda, usdc or usdz), a
    // layer's texture files beside it.
    bool exportAs(const Asset& asset, const std::string& form) {
        if (form == "usdz") return exportUSDZ(asset, (dir / "model.usdz").string(), nullptr);
        // Any form other than "usdz" and "usdc" gives the text layer, so a misspelt form is
        // written as usda without a complaint.
        return exportUSD(asset, (dir / "model.usd").string(), dir.string(), form == "usdc", nullptr, nullptr);
    }
    // Created in SetUp and removed in TearDown. Some tests empty and recreate it between their
    // cases.
    fs::path dir;
};

// One tree covers several rules at once: a mesh used by two nodes, two siblings of the same name,
// a node name that is no valid prim name, a node that holds nothing, and a mesh with a material
// per face.
TEST_F(UsdExport, NodesMeshesInstancesAndSubsets) {
    Asset asset;
    asset.root.name = "root";
    auto red = std::make_shared<Material>();
    red->name = "red";
    // USD keeps double-sidedness on the mesh and not on the material, so this flag has to reach
    // the mesh prims that use the material.
    red->doubleSided = true;
    asset.materials.push_back(red);
    asset.meshes.push_back(quadMesh());
    auto multi = quadMesh();
    multi->materialIndex = -1;
    // One material index per triangle: the first takes material 1, the second material 0. The
    // mesh's own index is -1, so the face list alone decides.
    multi->faceMaterials = tsn::UIntVector{1, 0};
    asset.meshes.push_back(multi);
    Node a, b, c, empty;
    a.name = "part";
    a.meshIndex = 0;
    // The translation counts once the node is in the TRS form. Node b keeps its defaults, so the
    // two uses of mesh 0 differ in their transform.
    a.transformMode = Instance::TrsForm;
    a.translation = Eigen::Vector3d(0, 0, 2);
    // The same name as its sibling. Two prims cannot share a path, so this one is expected as
    // part_1.
    b.name = "part";
    b.meshIndex = 0;
    // A prim name may neither start with a digit nor hold a space. Both characters become
    // underscores, which gives "__bad".
    c.name = "1 bad";
    c.meshIndex = 1;
    empty.name = "nothing";
    // The nodes are copied into the tree here. A change made to a, b, c or empty after this line
    // would not reach the asset.
    asset.root.children = {a, b, c, empty};
    auto stage = writeAndOpen(asset);
    ASSERT_TRUE(stage);
    // The default prim is the root prim, so a layer referencing this one without a prim
    // path composes the whole tree.
    EXPECT_EQ(stage->GetRootLayer()->GetDefaultPrim(), "root");
    EXPECT_EQ(stage->GetDefaultPrim().GetPath(), SdfPath("/root"));
    // A second layer that references the first without naming a prim. It composes something only
    // if the written layer names a default prim, whose children then appear below /Shot.
    std::ofstream(dir / "shot.usda") << "#usda 1.0\ndef Xform \"Shot\" (\n    references = @./model.usda@\n)\n{\n}\n";
    auto shot = UsdStage::Open((dir / "shot.usda").string());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(UsdGeomMesh::Get(shot.get(), SdfPath("/Shot/part/mesh_0")));
    EXPECT_TRUE(UsdGeomMesh::Get(shot.get(), SdfPath("/Shot/__bad/mesh_1")));
    EXPECT_EQ(UsdGeomGetStageMetersPerUnit(stage.get()), 1.0);
    // The first use of a mesh is written in full under the name mesh_ plus the mesh's index; a
    // later use gets a prim named just "mesh" that refers to it.
    UsdGeomMesh first = UsdGeomMesh::Get(stage.get(), SdfPath("/root/part/mesh_0"));
    ASSERT_TRUE(first);
    // A node with neither a mesh nor children that hold one leaves no prim behind.
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/root/nothing")).IsValid());
    // The second instance references the first.
    UsdGeomMesh second = UsdGeomMesh::Get(stage.get(), SdfPath("/root/part_1/mesh"));
    ASSERT_TRUE(second);
    VtArray<GfVec3f> points;
    EXPECT_TRUE(second.GetPointsAttr().Get(&points));
    // The points are read through the second prim, so four of them prove that the reference to the
    // first one resolves.
    EXPECT_EQ(points.size(), 4u);
    // Normals cleaned and normalised; UVs indexed face-varying.
    VtArray<GfVec3f> normals;
    ASSERT_TRUE(first.GetNormalsAttr().Get(&normals));
    // Traced from quadMesh: the zero vector is replaced by the x axis, (0, 0, 2) is divided by its
    // length, (0.6, 0.8, 0) is kept, and in (NaN, 1, 0) the NaN counts as 0.
    EXPECT_EQ(normals, (VtArray<GfVec3f>{{1, 0, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {0, 1, 0}}));
    bool doubleSided = false;
    EXPECT_TRUE(first.GetDoubleSidedAttr().Get(&doubleSided) && doubleSided);
    UsdGeomPrimvar uv = UsdGeomImageable(first).GetPrimvar(TfToken("Texture_uv"));
    EXPECT_EQ(uv.GetInterpolation().GetString(), "faceVarying");
    VtArray<int> uvIndices;
    EXPECT_TRUE(uv.GetIndices(&uvIndices));
    EXPECT_EQ(uvIndices, (VtArray<int>{0, 1, 2, 0, 2, 3}));
    // Static translation as a double translate op.
    GfMatrix4d m;
    bool reset;
    ASSERT_TRUE(UsdGeomXformable::Get(stage.get(), SdfPath("/root/part")).GetLocalTransformation(&m, &reset));
    // USD matrices act on row vectors, so the translation stands in the last row: element [3][2]
    // is z.
    EXPECT_EQ(m[3][2], 2);
    // Checked apart from the value, because a float translate op would also read back as 2 and
    // merely lose precision on larger numbers.
    EXPECT_EQ(stage->GetPrimAtPath(SdfPath("/root/part")).GetAttribute("xformOp:translate").GetTypeName().GetAsToken(), "double3");
    // Per-face materials: one subset per material, bound to it.
    UsdPrim subsetMesh = stage->GetPrimAtPath(SdfPath("/root/__bad/mesh_1"));
    ASSERT_TRUE(subsetMesh.IsValid());
    std::vector<std::string> names;
    for (const auto& s : UsdGeomSubset::GetAllGeomSubsets(UsdGeomImageable(subsetMesh))) {
        names.push_back(s.GetPrim().GetName());
        VtArray<int> faces;
        s.GetIndicesAttr().Get(&faces);
        UsdShadeMaterial bound = UsdShadeMaterialBindingAPI(s.GetPrim()).ComputeBoundMaterial();
        // Materials are renumbered in order of first use: red (0) first.
        EXPECT_EQ(faces, (VtArray<int>{s.GetPrim().GetName() == "material0_" ? 0 : 1}));
        // The character at position 8 of "material0_" is the material's number, so that subset
        // must be bound to /material/mat_0. This works for single digits, enough for two
        // materials.
        EXPECT_EQ(bound.GetPath().GetString(), "/material/mat_" + s.GetPrim().GetName().substr(8, 1));
    }
    // Also guards the loop above: if no subset were found, its checks would not run and the test
    // would pass without having looked at anything.
    EXPECT_EQ(names, (std::vector<std::string>{"material0_", "material1_"}));
    // What the writer wrote, the reader reads back.
    Asset back;
    ASSERT_TRUE(importUSD((dir / "model.usda").string(), back));
    // Three, because the importer gives a mesh for each mesh prim: part/mesh_0, part_1/mesh and
    // __bad/mesh_1. The subsets do not split the last one.
    ASSERT_EQ(back.meshes.size(), 3u);
    EXPECT_EQ(back.meshes[0]->indices.size(), 6u);
    EXPECT_TRUE(back.materials[static_cast<std::size_t>(back.meshes[0]->materialIndex)]->doubleSided);
}

// The rotation has keys at 0.5 and 1.5 seconds while the translation spans 0 to 2 seconds. The
// layer must cover the longer range, and the rotation must be held at both ends of it.
TEST_F(UsdExport, AnimatedNodeCoversTheAnimationRange) {
    Asset asset;
    asset.root.name = "root";
    asset.meshes.push_back(quadMesh());
    asset.meshes[0]->materialIndex = 0;
    Node spinning;
    spinning.name = "spin";
    spinning.meshIndex = 0;
    spinning.transformMode = Instance::TrsForm;
    asset.root.children.push_back(spinning);
    Animation animation;
    Animation::Sampler sampler;
    const float times[] = {0.5f, 1.5f, 2.0f};
    // From no rotation to a quarter turn about y: sin 45° = cos 45° = 0.7071, again in the order
    // x, y, z, w.
    const float rotations[] = {0, 0, 0, 1, 0, 0.70710677f, 0, 0.70710677f};
    const float translations[] = {0, 0, 0, 1, 1, 1};
    sampler.input = std::make_shared<BufferDataT<float>>(BufferData::Scalar, times, 2);
    sampler.output = std::make_shared<BufferDataT<float>>(BufferData::Vec4, rotations, 2);
    Animation::Sampler range;
    const float wide[] = {0.0f, 2.0f};
    range.input = std::make_shared<BufferDataT<float>>(BufferData::Scalar, wide, 2);
    range.output = std::make_shared<BufferDataT<float>>(BufferData::Vec3, translations, 2);
    animation.samplers = {sampler, range};
    Animation::Channel rotate, translate, weights;
    rotate.target.node = spinning.id;
    rotate.target.path = "rotation";
    rotate.sampler = 0;
    translate.target.node = spinning.id;
    translate.target.path = "translation";
    translate.sampler = 1;
    weights.target.node = spinning.id;
    weights.target.path = "weights";
    weights.sampler = 1;
    // The order is chosen to be awkward: a weights channel comes first and the rotation before the
    // translation. Neither may influence the order of the transform ops.
    animation.channels = {weights, rotate, translate};
    asset.animations.push_back(animation);
    auto stage = writeAndOpen(asset);
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->GetStartTimeCode(), 0);
    // 2 seconds at 24 time codes per second.
    EXPECT_EQ(stage->GetEndTimeCode(), 48);
    UsdPrim prim = stage->GetPrimAtPath(SdfPath("/root/spin"));
    // The keys at 0.5 and 1.5 seconds become 12 and 36. The samples at 0 and 48 are added so that
    // the rotation is defined over the whole range.
    EXPECT_EQ(prim.GetAttribute("xformOp:orient").GetTimeSamples(), (std::vector<double>{0, 12, 36, 48}));
    EXPECT_EQ(prim.GetAttribute("xformOp:translate").GetTimeSamples(), (std::vector<double>{0, 48}));
    std::vector<TfToken> order;
    ASSERT_TRUE(prim.GetAttribute("xformOpOrder").Get(&order));
    // USD applies the listed ops from the last to the first to a point, so this order rotates a
    // point first and then moves it. With the two swapped, the translation itself would be
    // rotated.
    EXPECT_EQ(order, (std::vector<TfToken>{"xformOp:translate", "xformOp:orient"}));
    GfQuatf half;
    ASSERT_TRUE(prim.GetAttribute("xformOp:orient").Get(&half, UsdTimeCode(24)));
    // Code 24 is 1 second, halfway between the keys at 12 and 36, so the turn is 45° about y. A
    // quaternion holds the sine of half the angle: sin(22.5°) = sin(π/8).
    EXPECT_NEAR(half.GetImaginary()[1], std::sin(M_PI / 8), 1e-6);
}

// Follows one base colour texture through the shader network: its channels, wrap modes, factor,
// file and transform. Then the same asset goes through the package form.
TEST_F(UsdExport, MaterialNetworkTexturesAndPackage) {
    Asset asset;
    asset.root.name = "root";
    auto texture = std::make_shared<Texture>(8, 4, TextureImage::RGBA8);
    auto& pixels = texture->image->imageNoLoad();
    // The 8 by 4 image has 32 pixels. One of them is fully transparent, so the image has an alpha
    // channel that must not be dropped.
    for (std::uint64_t p = 0; p < 32; ++p) ImageOps::setPixel({1, 0.5, 0.25, p == 0 ? 0.0 : 1.0}, pixels, p);
    // Different modes for the two axes, so that a mix-up of S and T is noticed. The two codes are
    // expected as the tokens "mirror" and "clamp".
    texture->sampler.wrapS = 33648;
    texture->sampler.wrapT = 33071;
    auto material = std::make_shared<Material>();
    TextureTransform rotated;
    // Given in radians; the shader input is in degrees, so 90 is expected below.
    rotated.rotation = M_PI / 2;
    rotated.offset[0] = 0.25;
    rotated.offset[1] = -0.5;
    material->setTexture(BaseColor, texture, 0, rotated);
    // The factor multiplies the texture. It must come out as the scale of the texture shader, its
    // last value 0.5 scaling the alpha that feeds the opacity.
    material->setValue(BaseColor, {0.8, 0.8, 0.8, 0.5});
    material->alphaMode = Material::Blend;
    asset.materials.push_back(material);
    asset.meshes.push_back(quadMesh());
    Node node;
    node.name = "model";
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    UsdExportFiles files;
    // Passing the record makes the helper use the bare layer name, so the texture names that come
    // back can be compared directly with the asset paths in the layer.
    auto stage = writeAndOpen(asset, &files);
    ASSERT_TRUE(stage);
    ASSERT_EQ(files.textureFiles.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / files.textureFiles[0]));
    UsdShadeShader surface = UsdShadeShader::Get(stage.get(), SdfPath("/material/mat_0/PBRShader"));
    ASSERT_TRUE(surface);
    UsdShadeConnectableAPI source;
    TfToken output;
    UsdShadeAttributeType type;
    ASSERT_TRUE(surface.GetInput(TfToken("diffuseColor")).GetConnectedSource(&source, &output, &type));
    EXPECT_EQ(source.GetPath().GetString(), "/material/mat_0/diffuseColor_map");
    EXPECT_EQ(output.GetString(), "rgb");
    // Overwrites source, output and type of the previous query. From here on, source is the shader
    // that feeds the opacity, and the map checked below is taken from it.
    ASSERT_TRUE(surface.GetInput(TfToken("opacity")).GetConnectedSource(&source, &output, &type));
    EXPECT_EQ(output.GetString(), "a");
    UsdShadeShader map(source.GetPrim());
    TfToken wrap;
    ASSERT_TRUE(map.GetInput(TfToken("wrapS")).Get(&wrap));
    EXPECT_EQ(wrap.GetString(), "mirror");
    ASSERT_TRUE(map.GetInput(TfToken("wrapT")).Get(&wrap));
    EXPECT_EQ(wrap.GetString(), "clamp");
    GfVec4f scale;
    ASSERT_TRUE(map.GetInput(TfToken("scale")).Get(&scale));
    EXPECT_EQ(scale, GfVec4f(0.8f, 0.8f, 0.8f, 0.5f));
    SdfAssetPath file;
    ASSERT_TRUE(map.GetInput(TfToken("file")).Get(&file));
    // The layer names the texture relative to itself, so layer and texture can be moved together.
    EXPECT_EQ(file.GetAssetPath(), files.textureFiles[0]);
    UsdShadeShader trafo = UsdShadeShader::Get(stage.get(), SdfPath("/material/mat_0/diffuseColor_map_trafo"));
    float degrees = 0;
    ASSERT_TRUE(trafo.GetInput(TfToken("rotation")).Get(&degrees));
    EXPECT_FLOAT_EQ(degrees, 90);
    GfVec2f translation;
    ASSERT_TRUE(trafo.GetInput(TfToken("translation")).Get(&translation));
    // The offset goes out unchanged, including its sign. No flip of the V axis is applied to it.
    EXPECT_EQ(translation, GfVec2f(0.25f, -0.5f));

    // The package: the root layer first, then the texture, each aligned.
    std::string package = (dir / "model.usdz").string();
    ASSERT_TRUE(exportUSDZ(asset, package, nullptr));
    UsdZipFile zip = UsdZipFile::Open(package);
    ASSERT_TRUE(zip.IsValid());
    std::vector<std::string> names;
    for (auto it = zip.begin(); it != zip.end(); ++it) {
        names.push_back(*it);
        // The USDZ format requires each entry's data to begin at a multiple of 64 bytes, so that a
        // reader can map the file and use the data in place.
        EXPECT_EQ(it.GetFileInfo().dataOffset % 64, 0u);
    }
    // The order matters: readers take the first entry of a package as the layer to open. The
    // texture has the same name as it had beside the loose layer.
    EXPECT_EQ(names, (std::vector<std::string>{"root.usdc", files.textureFiles[0]}));
    Asset back;
    ASSERT_TRUE(importUSDZ(package, back));
    ASSERT_EQ(back.meshes.size(), 1u);
    auto imported = back.materials[static_cast<std::size_t>(back.meshes[0]->materialIndex)];
    ASSERT_TRUE(imported->getTexture(BaseColor));
    // A width of 8 shows that the image was found inside the package and decoded, not just that
    // its name was carried over.
    EXPECT_EQ(imported->getTexture(BaseColor)->image->width(), 8u);
}

// Checks the whole chain of a skinned mesh: where the skeleton goes, how joints are named and
// ordered, the bind and rest transforms, and an animation that drives one of the two joints.
TEST_F(UsdExport, SkinnedMeshUnderItsSkeletonWithJointAnimation) {
    Asset asset;
    asset.root.name = "root";
    asset.meshes.push_back(quadMesh());
    asset.meshes[0]->materialIndex = 0;
    // Four influences for each of the 4 vertices, which makes 16 entries. With the weights below,
    // each vertex follows joint 0 entirely and the other three influences are empty.
    asset.meshes[0]->jointIndices = tsn::UIntVector(16, 0);
    asset.meshes[0]->jointWeights = tsn::DoubleVector{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    Node body, hips, spine, skinned;
    body.name = "body";
    hips.name = "hips";
    spine.name = "spine";
    spine.transformMode = Instance::TrsForm;
    // This offset relative to hips must return as the rest transform of the second joint.
    spine.translation = Eigen::Vector3d(0, 1, 0);
    skinned.name = "skinned";
    skinned.meshIndex = 0;
    skinned.skinIndex = 0;
    auto skin = std::make_shared<Skin>();
    skin->joints = {hips.id, spine.id};
    // Naming hips as the skeleton node places the skeleton root below the prim of hips.
    skin->skeleton = hips.id;
    // Two matrices of 16 values, one per joint in the order of skin->joints: the identity and a
    // scale by one half.
    const float matrices[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    skin->inverseBindMatrices = std::make_shared<BufferDataT<float>>(BufferData::Mat4, matrices, 2);
    asset.skins.push_back(skin);
    asset.animations.push_back(halfTurnOf(spine));
    // The tree is put together from the leaves up, because each push_back copies the node with the
    // children it has at that moment. Adding spine to hips after hips went into body would lose
    // it.
    hips.children.push_back(spine);
    body.children.push_back(hips);
    asset.root.children = {body, skinned};
    auto stage = writeAndOpen(asset);
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/Animations")).IsA("Scope"));
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/root/body/hips/Skeleton")).IsA("SkelRoot"));
    // Skinned meshes lie deeper, under the skeleton root; the default prim is still the root.
    EXPECT_EQ(stage->GetRootLayer()->GetDefaultPrim(), "root");
    UsdPrim mesh = stage->GetPrimAtPath(SdfPath("/root/body/hips/Skeleton/mesh_0"));
    ASSERT_TRUE(mesh.IsValid());
    std::vector<SdfPath> targets;
    ASSERT_TRUE(mesh.GetRelationship("skel:skeleton").GetTargets(&targets));
    EXPECT_EQ(targets, (std::vector<SdfPath>{SdfPath("/root/body/hips/Skeleton/Skeleton_0")}));
    UsdPrim skeleton = stage->GetPrimAtPath(SdfPath("/root/body/hips/Skeleton/Skeleton_0"));
    VtArray<TfToken> joints;
    ASSERT_TRUE(skeleton.GetAttribute("joints").Get(&joints));
    // A joint is named by its path starting from the parent of the topmost joint, hence
    // "body/hips". Where hips lies directly below the root, the name is "root/hips".
    EXPECT_EQ(joints, (VtArray<TfToken>{"body/hips", "body/hips/spine"}));
    VtArray<GfMatrix4d> bind;
    ASSERT_TRUE(skeleton.GetAttribute("bindTransforms").Get(&bind));
    ASSERT_EQ(bind.size(), 2u);
    // The skin holds inverse bind matrices and USD wants the bind transforms themselves, so the
    // scale 0.5 has to be inverted to 2.
    EXPECT_EQ(bind[1][0][0], 2);
    VtArray<GfMatrix4d> rest;
    ASSERT_TRUE(skeleton.GetAttribute("restTransforms").Get(&rest));
    // Again the last row holds the translation: [3][1] is the y offset of spine relative to hips.
    EXPECT_EQ(rest[1][3][1], 1);
    UsdPrim anim = stage->GetPrimAtPath(SdfPath("/Animations/anim_0"));
    ASSERT_TRUE(anim.GetAttribute("joints").Get(&joints));
    // The animation lists just the joint that has a channel. Joints it leaves out keep the rest
    // transform of the skeleton, and the order is that of its own joint list.
    EXPECT_EQ(joints, (VtArray<TfToken>{"body/hips/spine"}));
    EXPECT_EQ(anim.GetAttribute("rotations").GetTimeSamples(), (std::vector<double>{0, 24}));
    VtArray<GfVec3f> scales;
    EXPECT_EQ(anim.GetAttribute("scales").GetTypeName().GetAsToken(), "half3[]");
    VtValue value;
    ASSERT_TRUE(anim.GetAttribute("translations").GetValue(value));
    EXPECT_EQ(value.numbers, (std::vector<double>{0, 0, 0}));
    // Joint nodes carry no transform ops of their own.
    EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/root/body/hips/spine")).IsValid());
    UsdGeomPrimvar weights = UsdGeomImageable(mesh).GetPrimvar(TfToken("skel:jointWeights"));
    // The influences are stored per point and not per corner, matching the 16 values for 4
    // vertices.
    EXPECT_EQ(weights.GetInterpolation().GetString(), "vertex");
}

// A quad mesh, the asset's next, skinned to the joint (the skin names it as
// its skeleton node unless told otherwise); the joint's rotation is animated.
void addSkinnedQuad(Asset& asset, Node& joint, Node& skinned, bool skeletonNode = true) {
    auto mesh = quadMesh();
    mesh->jointIndices = tsn::UIntVector(16, 0);
    mesh->jointWeights = tsn::DoubleVector{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The present size is the index the new mesh will have. It must be read before the push_back
    // below, and the same goes for the skin.
    skinned.meshIndex = std::int32_t(asset.meshes.size());
    skinned.skinIndex = std::int32_t(asset.skins.size());
    asset.meshes.push_back(mesh);
    auto skin = std::make_shared<Skin>();
    skin->joints = {joint.id};
    // Otherwise the skin is left without a skeleton node, and its skeleton root then goes to the
    // top of the layer.
    if (skeletonNode) skin->skeleton = joint.id;
    asset.skins.push_back(skin);
    asset.animations.push_back(halfTurnOf(joint));
}

// A skin that names no skeleton node puts its skeleton root beside the root prim, at
// the top of the layer; the default prim still names the root node's prim.
TEST_F(UsdExport, DefaultPrimNamesTheRootNodeWhenTheSkeletonRootLiesBesideIt) {
    Asset asset;
    asset.root.name = "root";
    Node joint, skinned;
    joint.name = "joint";
    skinned.name = "skinned";
    addSkinnedQuad(asset, joint, skinned, false);
    asset.meshes[0]->materialIndex = 0;
    asset.root.children = {joint, skinned};
    auto stage = writeAndOpen(asset);
    ASSERT_TRUE(stage);
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/Skeleton/mesh_0")).IsValid());
    EXPECT_TRUE(stage->GetPrimAtPath(SdfPath("/Skeleton")).IsA("SkelRoot"));
    // The layer now has more than one prim at the top, so the default prim cannot simply be
    // whichever comes first.
    EXPECT_EQ(stage->GetRootLayer()->GetDefaultPrim(), "root");
}

// Nodes named like the prims the export writes itself (the materials and
// animation scopes, mesh prims, instance prims, skeleton roots), also through
// replaced characters, keep their own prims: each prim of the layer is one
// thing. Names that differ only by case are different paths and stay as they are.
Node namedNode(const std::string& name, std::int32_t mesh = -1) {
    // A mesh index of -1 means the node holds no mesh.
    Node node;
    node.name = name;
    node.meshIndex = mesh;
    return node;
}

// Mesh 0 skinned to the joint (the skeleton node unless told otherwise), mesh 1
// plain; the joint's rotation is animated.
void addSkinnedMesh(Asset& asset, Node& joint, Node& skinned, bool skeletonNode = true) {
    // The numbering 0 and 1 holds for an asset that had no meshes before. Call it first in a case,
    // and let it fill in the skinned node before that node goes into the tree.
    addSkinnedQuad(asset, joint, skinned, skeletonNode);
    asset.meshes.push_back(quadMesh());
}

// Each case builds a tree with one kind of name clash and lists where the prims must end up. A
// shared loop then writes the layer, checks the list and reads the layer back.
TEST_F(UsdExport, NodeNamesNeverShareAPathWithTheExportsOwnPrims) {
    struct Case {
        const char* what;
        std::function<void(Asset&)> build;
        // List all mesh prims of the layer here: the loop counts the entries of type "Mesh" and
        // expects that many meshes after the import. Prims of other types may be left out. An
        // empty type name stands for a prim without a type.
        std::vector<std::pair<std::string, std::string>> prims; // path, type name
        std::string defaultPrim;
    };
    auto plainMeshes = [](Asset& asset) {
        asset.meshes.push_back(quadMesh());
        asset.meshes.push_back(quadMesh());
    };
    const std::vector<Case> cases = {
        {"root named like the materials scope, child like a material",
         [&](Asset& a) {
             plainMeshes(a);
             a.root.name = "material";
             // The root gives way to the materials scope and becomes material_1. Its child mat_0
             // can then keep its name, because /material_1/mat_0 and /material/mat_0 are different
             // paths.
             a.root.children = {namedNode("part", 0), namedNode("mat_0", 1)};
         },
         {{"/material", ""}, {"/material/mat_0", "Material"}, {"/material_1", "Xform"},
          {"/material_1/part/mesh_0", "Mesh"}, {"/material_1/mat_0", "Xform"}, {"/material_1/mat_0/mesh_1", "Mesh"}},
         "material_1"},
        {"root named like the animation scope, child like the animation",
         [&](Asset& a) {
             // The nodes must get their mesh and skin indices here before they are copied into the
             // children below.
             Node hips = namedNode("hips"), skinned = namedNode("skinned");
             addSkinnedMesh(a, hips, skinned);
             a.root.name = "Animations";
             a.root.children = {hips, skinned, namedNode("anim_0", 1)};
         },
         {{"/Animations", "Scope"}, {"/Animations/anim_0", "SkelAnimation"}, {"/Animations_1", "Xform"},
          {"/Animations_1/anim_0", "Xform"}, {"/Animations_1/anim_0/mesh_1", "Mesh"},
          {"/Animations_1/hips/Skeleton", "SkelRoot"}, {"/Animations_1/hips/Skeleton/mesh_0", "Mesh"}},
         "Animations_1"},
        {"children named like their parent's mesh prim, directly and through replaced characters",
         [&](Asset& a) {
             plainMeshes(a);
             a.root.name = "root";
             Node part = namedNode("part", 0);
             // The second name turns into mesh_0 once its space is replaced. With the mesh prim
             // and the first child that makes three prims wanting one path, so the children become
             // mesh_0_1 and mesh_0_2.
             part.children = {namedNode("mesh_0", 1), namedNode("mesh 0", 1)};
             a.root.children = {part};
         },
         {{"/root/part/mesh_0", "Mesh"}, {"/root/part/mesh_0_1", "Xform"}, {"/root/part/mesh_0_1/mesh_1", "Mesh"},
          {"/root/part/mesh_0_2", "Xform"}, {"/root/part/mesh_0_2/mesh", "Mesh"}},
         "root"},
        {"child named like its parent's instance prim",
         [&](Asset& a) {
             plainMeshes(a);
             a.root.name = "root";
             Node second = namedNode("b", 0);
             // Node b is the second use of mesh 0, so its own mesh prim is called "mesh" and the
             // child of that name becomes mesh_1. Mesh 1 below it is also called mesh_1, one level
             // deeper, where nothing clashes.
             second.children = {namedNode("mesh", 1)};
             a.root.children = {namedNode("a", 0), second};
         },
         {{"/root/a/mesh_0", "Mesh"}, {"/root/b/mesh", "Mesh"}, {"/root/b/mesh_1", "Xform"},
          {"/root/b/mesh_1/mesh_1", "Mesh"}},
         "root"},
        {"root joint's child named like the skeleton root",
         [&](Asset& a) {
             Node hips = namedNode("hips"), skinned = namedNode("skinned");
             addSkinnedMesh(a, hips, skinned);
             a.root.name = "root";
             // Here the node keeps its name and the skeleton root takes the suffix, the reverse of
             // the mesh prims, where the node gives way.
             hips.children = {namedNode("Skeleton", 1)};
             a.root.children = {hips, skinned};
         },
         {{"/root/hips/Skeleton", "Xform"}, {"/root/hips/Skeleton/mesh_1", "Mesh"}, {"/root/hips/Skeleton_1", "SkelRoot"},
          {"/root/hips/Skeleton_1/mesh_0", "Mesh"}, {"/root/hips/Skeleton_1/Skeleton_0", "Skeleton"},
          {"/Animations/anim_0", "SkelAnimation"}},
         "root"},
        {"root named like the skeleton root of a skin without skeleton node",
         [&](Asset& a) {
             Node joint = namedNode("joint"), skinned = namedNode("skinned");
             addSkinnedMesh(a, joint, skinned, false);
             // The same rule at the top of the layer: the root node stays /Skeleton and remains
             // the default prim, while the skeleton root moves to /Skeleton_1.
             a.root.name = "Skeleton";
             a.root.children = {joint, skinned, namedNode("plain", 1)};
         },
         {{"/Skeleton", "Xform"}, {"/Skeleton/plain/mesh_1", "Mesh"}, {"/Skeleton_1", "SkelRoot"},
          {"/Skeleton_1/mesh_0", "Mesh"}, {"/Skeleton_1/Skeleton_0", "Skeleton"}},
         "Skeleton"},
        {"names differing only by case are other paths",
         [&](Asset& a) {
             Node hips = namedNode("hips"), skinned = namedNode("skinned");
             addSkinnedMesh(a, hips, skinned);
             a.root.name = "animations";
             // Pairs that differ by case at several levels: Material beside material, Mesh_1
             // beside mesh_1, skeleton beside Skeleton. USD paths are case sensitive, so no suffix
             // may be added.
             Node part = namedNode("Material", 1);
             part.children = {namedNode("Mesh_1", 1)};
             hips.children = {namedNode("skeleton", 1)};
             a.root.children = {part, hips, skinned};
         },
         {{"/animations", "Xform"}, {"/Animations", "Scope"}, {"/material/mat_0", "Material"},
          {"/animations/Material", "Xform"}, {"/animations/Material/mesh_1", "Mesh"},
          {"/animations/Material/Mesh_1", "Xform"}, {"/animations/Material/Mesh_1/mesh", "Mesh"},
          {"/animations/hips/skeleton", "Xform"}, {"/animations/hips/skeleton/mesh", "Mesh"},
          {"/animations/hips/Skeleton", "SkelRoot"}, {"/animations/hips/Skeleton/mesh_0", "Mesh"}},
         "animations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        c.build(asset);
        auto red = std::make_shared<Material>();
        red->setValue(BaseColor, {1, 0, 0, 1});
        asset.materials.push_back(red);
        for (auto& mesh : asset.meshes) mesh->materialIndex = 0;
        auto stage = writeAndOpen(asset);
        ASSERT_TRUE(stage);
        std::size_t meshes = 0;
        for (const auto& [path, type] : c.prims) {
            UsdPrim prim = stage->GetPrimAtPath(SdfPath(path));
            if (!prim.IsValid()) {
                // Records the failure and goes on, so one run reports all missing prims of a case.
                // An assertion would stop the test at the first.
                ADD_FAILURE() << "no prim at " << path;
                continue;
            }
            EXPECT_EQ(prim.GetTypeName().GetString(), type) << path;
            // The checks below need points and a material binding, which the other prim types
            // lack.
            if (type != "Mesh") continue;
            ++meshes;
            // Every mesh keeps its points and is bound to the material prim.
            VtArray<GfVec3f> points;
            EXPECT_TRUE(UsdGeomMesh(prim).GetPointsAttr().Get(&points)) << path;
            EXPECT_EQ(points.size(), 4u) << path;
            UsdShadeMaterial bound = UsdShadeMaterialBindingAPI(prim).ComputeBoundMaterial();
            EXPECT_EQ(bound.GetPath().GetString(), "/material/mat_0") << path;
        }
        // The materials scope holds the material and nothing of the nodes.
        EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/material")).GetAttribute("xformOpOrder").IsValid());
        EXPECT_EQ(stage->GetRootLayer()->GetDefaultPrim(), c.defaultPrim);
        Asset back;
        if (!importUSD((dir / "model.usda").string(), back)) {
            ADD_FAILURE() << "the written layer does not import";
            continue;
        }
        // Catches both a mesh lost on the way back and a mesh prim in the layer that the case does
        // not list.
        EXPECT_EQ(back.meshes.size(), meshes);
        for (const auto& mesh : back.meshes) {
            const Material::Value* colour =
                mesh->materialIndex >= 0 ? back.materials[static_cast<std::size_t>(mesh->materialIndex)]->findValue(BaseColor)
                                         : nullptr;
            EXPECT_TRUE(colour && (*colour)[0] == 1) << "a mesh lost its red material";
        }
    }
}

// Readers require one bind transform per joint: joints whose inverse bind
// matrix is missing (no buffer, a short one, one not of 4 x 4 values) are bound
// at the identity, and matrices beyond the joints are not written.
TEST_F(UsdExport, SkeletonHasOneBindTransformPerJoint) {
    const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    std::vector<float> three(48, 0);
    // Three copies of the same matrix, so a surplus matrix cannot be told by its value, just by
    // the number of bind transforms written.
    for (int k = 0; k < 3; ++k) std::copy(half, half + 16, three.begin() + 16 * k);
    const float vectors[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* what;
        std::shared_ptr<BufferData> matrices;
        // The x scale expected for the first joint's bind transform: 2 where a matrix of scale 0.5
        // is inverted, 1 where the identity stands in.
        double firstScale;
    };
    const std::vector<Case> cases = {
        {"no matrices", nullptr, 1},
        {"one matrix for two joints", std::make_shared<BufferDataT<float>>(BufferData::Mat4, half, 1), 2},
        {"three matrices for two joints", std::make_shared<BufferDataT<float>>(BufferData::Mat4, three.data(), 3), 2},
        {"vectors instead of matrices", std::make_shared<BufferDataT<float>>(BufferData::Vec3, vectors, 2), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        asset.root.name = "root";
        Node hips = namedNode("hips"), spine = namedNode("spine"), skinned = namedNode("skinned");
        addSkinnedMesh(asset, hips, skinned);
        // The second joint is added after the skin went into the asset, which works because the
        // asset holds a shared pointer. The vertices refer to joint 0 only, so their influences
        // stay valid.
        asset.skins[0]->joints.push_back(spine.id);
        asset.skins[0]->inverseBindMatrices = c.matrices;
        hips.children = {spine};
        asset.root.children = {hips, skinned};
        auto stage = writeAndOpen(asset);
        ASSERT_TRUE(stage);
        UsdPrim skeleton = stage->GetPrimAtPath(SdfPath("/root/hips/Skeleton/Skeleton_0"));
        VtArray<TfToken> joints;
        VtArray<GfMatrix4d> bind;
        ASSERT_TRUE(skeleton.GetAttribute("joints").Get(&joints));
        ASSERT_TRUE(skeleton.GetAttribute("bindTransforms").Get(&bind));
        ASSERT_EQ(joints.size(), 2u);
        ASSERT_EQ(bind.size(), 2u);
        EXPECT_EQ(bind[0][0][0], c.firstScale);
        // The second joint has a matrix of its own just in the case with three matrices. With
        // none, with one or with vectors it is bound at the identity. The null test has to come
        // before elementCount.
        EXPECT_EQ(bind[1][0][0], c.matrices && c.matrices->elementCount() == 3 ? 2 : 1);
    }
}

// A skin with a joint that is no node of the tree has no skeleton to give:
// its meshes go out unskinned under their own nodes' prims, with the nodes'
// transforms, and one warning names the skin. Its joints keep their own
// transform ops (no skeleton carries them), and another skin of the asset is
// written as usual. Without an animation, where a usable skin's meshes are
// left out, the unusable skin's meshes are written unskinned all the same.
TEST_F(UsdExport, SkinWithAJointOutsideTheTreeIsWrittenUnskinned) {
    struct Case {
        const char* what;
        std::string skinName;
        bool animated, usableSkinBeside;
        // A named skin appears as its name in quotes, an unnamed one as its plain index.
        std::string named; // how the warning names the skin
    };
    const Case cases[] = {
        {"a named skin, animated", "arm", true, false, "'arm'"},
        {"an unnamed skin, not animated", "", false, false, "0"},
        {"beside a usable skin", "arm", true, true, "'arm'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asset asset;
        asset.root.name = "root";
        Node joint = namedNode("joint"), skinned = namedNode("skinned");
        addSkinnedQuad(asset, joint, skinned);
        // Removes the rotation that addSkinnedQuad has just added, since that helper always brings
        // one.
        if (!c.animated) asset.animations.clear();
        asset.skins[0]->name = c.skinName;
        asset.skins[0]->joints.push_back(999999); // no node of the tree
        skinned.transformMode = Instance::TrsForm;
        skinned.translation = Eigen::Vector3d(0, 0, 3);
        // A plain mesh below the joint gives the joint a prim of its own.
        asset.meshes.push_back(quadMesh());
        // The extra quad has index 1 because the skinned one took 0. The usable skin's mesh, if it
        // is added below, therefore becomes mesh 2.
        joint.children = {namedNode("held", 1)};
        asset.root.children = {joint, skinned};
        if (c.usableSkinBeside) {
            Node hips = namedNode("hips"), other = namedNode("other");
            addSkinnedQuad(asset, hips, other);
            asset.animations.pop_back(); // the first animation is written; hips are not animated
            asset.root.children.push_back(hips);
            asset.root.children.push_back(other);
        }
        // Created right before the export so that it receives the messages of this case and none
        // from the cases before.
        test::CapturedLog log;
        auto stage = writeAndOpen(asset);
        ASSERT_TRUE(stage);
        const std::string warning = "WARNING: USD export: skin " + c.named +
                                    " has a joint that is not a node of the tree; no skeleton is written for it and its "
                                    "meshes are written unskinned.\n";
        // Once, whatever else the export reports (the quad's normals are not of unit length).
        const std::string text = log.text();
        const std::size_t at = text.find(warning);
        EXPECT_NE(at, std::string::npos) << text;
        // Looks for a second warning behind the first. If the first was not found, npos + 1 wraps
        // round to 0 and the whole text is searched.
        EXPECT_EQ(text.find("WARNING: USD export: skin", at + 1), std::string::npos) << text;
        UsdPrim mesh = stage->GetPrimAtPath(SdfPath("/root/skinned/mesh_0"));
        ASSERT_TRUE(mesh.IsA("Mesh"));
        EXPECT_FALSE(mesh.GetRelationship("skel:skeleton").IsValid());
        EXPECT_FALSE(mesh.GetRelationship("skel:animationSource").IsValid());
        GfMatrix4d m;
        bool reset = false;
        ASSERT_TRUE(UsdGeomXformable::Get(stage.get(), SdfPath("/root/skinned")).GetLocalTransformation(&m, &reset));
        // The skinned node's own translation must appear on its prim. Under a skeleton the mesh
        // would be placed by the joints instead.
        EXPECT_EQ(m[3][2], 3);
        EXPECT_FALSE(stage->GetPrimAtPath(SdfPath("/root/joint/Skeleton")).IsValid());
        UsdPrim held = stage->GetPrimAtPath(SdfPath("/root/joint"));
        ASSERT_TRUE(held.IsValid());
        // The joint's rotation is now written as an ordinary orient op, with the keys at 0 and 1
        // second. In the case without animation no samples are expected.
        const std::vector<double> turns = c.animated ? std::vector<double>{0, 24} : std::vector<double>();
        EXPECT_EQ(held.GetAttribute("xformOp:orient").GetTimeSamples(), turns);
        UsdPrim skeleton = stage->GetPrimAtPath(SdfPath("/root/hips/Skeleton/Skeleton_0"));
        EXPECT_EQ(skeleton.IsValid(), c.usableSkinBeside);
        if (c.usableSkinBeside) {
            VtArray<TfToken> joints;
            ASSERT_TRUE(skeleton.GetAttribute("joints").Get(&joints));
            // Here hips lies directly below the root, so the joint's name starts with "root".
            EXPECT_EQ(joints, (VtArray<TfToken>{"root/hips"}));
            std::vector<SdfPath> targets;
            UsdPrim other = stage->GetPrimAtPath(SdfPath("/root/hips/Skeleton/mesh_2"));
            ASSERT_TRUE(other.GetRelationship("skel:skeleton").GetTargets(&targets));
            EXPECT_EQ(targets, (std::vector<SdfPath>{skeleton.GetPath()}));
        }
    }
}

// A number that is NaN or infinite in what the export writes (node
// transforms, animation keys, material values, positions, UVs of set 0)
// fails every form of the export before any file is written: no layer, no
// texture file, no package. The numbers are those of the prepared copy: an
// infinite export scaling gives the root an infinite scale. Normals are
// cleaned instead: every asset here holds a NaN normal.
TEST_F(UsdExport, NonFiniteNumbersFailEveryFormBeforeAnythingIsWritten) {
    const double nan = std::nan(""), inf = INFINITY;
    // Builds a fresh asset on each call, because every case spoils its own. It already holds
    // values that are not finite in places that must not matter: a normal, and UV set 1.
    auto textured = [nan] {
        Asset asset;
        asset.root.name = "root";
        auto texture = std::make_shared<Texture>(4, 4, TextureImage::RGBA8);
        for (std::uint64_t p = 0; p < 16; ++p) ImageOps::setPixel({1, 0.5, 0.25, 1}, texture->image->imageNoLoad(), p);
        auto material = std::make_shared<Material>();
        material->setTexture(BaseColor, texture, 0, TextureTransform());
        material->setValue(Roughness, {0.5, 0, 0, 0});
        // Alpha cutoff belongs to the masked mode, so the cutoff case needs the material to be in
        // it.
        material->alphaMode = Material::Mask;
        asset.materials.push_back(material); // beside the default material, which the quad does not use
        asset.meshes.push_back(quadMesh());
        asset.meshes[0]->getOrCreateUVSet(1) = tsn::DoubleVector{nan, 0, 1, 0, 1, 1, 0, 1}; // set 1 is not written
        asset.meshes[0]->getOrCreateUVIndices(1) = asset.meshes[0]->indices;
        Node turning = namedNode("turning", 0), placed = namedNode("placed", 0);
        placed.transformMode = Instance::TrsForm;
        placed.translation = Eigen::Vector3d(1, 2, 3);
        asset.animations.push_back(halfTurnOf(turning));
        // The cases below address these by position: children[0] is the animated node and
        // children[1] the placed one with a TRS transform.
        asset.root.children = {turning, placed};
        return asset;
    };
    // The element count follows from the number of values: 8 values of Vec4 make 2 elements. Pass
    // a multiple of the component count, as a remainder would be cut off.
    auto floats = [](BufferData::ElementType type, std::vector<float> values) {
        const std::uint64_t count = values.size() / static_cast<std::uint64_t>(BufferData::componentCount(type));
        return std::make_shared<BufferDataT<float>>(type, values.data(), count);
    };
    struct Case {
        // Also the text the error message must give in brackets, so it has to match the writer's
        // wording exactly.
        const char* where; // null: the asset is written
        std::function<void(Asset&)> spoil;
        double scaling = 1;
    };
    const std::vector<Case> cases = {
        {nullptr, [](Asset&) {}},
        {"node translation", [&](Asset& a) { a.root.children[1].translation.y() = nan; }},
        {"node rotation", [&](Asset& a) { a.root.children[1].rotation.w() = inf; }},
        {"node scale", [&](Asset& a) { a.root.children[1].scale.z() = -inf; }},
        {"node matrix",
         [&](Asset& a) {
             // The node must be switched to the matrix form, or the spoilt matrix would not be the
             // transform in use.
             a.root.children[1].transformMode = Instance::MatrixForm;
             a.root.children[1].matrix(1, 3) = nan;
         }},
        {"node scale", [](Asset&) {}, inf},
        {"animation key time",
         [&](Asset& a) { a.animations[0].samplers[0].input = floats(BufferData::Scalar, {0, float(nan)}); }},
        {"animation key value",
         [&](Asset& a) {
             a.animations[0].samplers[0].output = floats(BufferData::Vec4, {0, 0, 0, 1, 0, 0, float(inf), 0});
         }},
        {"material value", [&](Asset& a) { a.materials[1]->setValue(Roughness, {nan, 0, 0, 0}); }},
        {"alpha cutoff", [&](Asset& a) { a.materials[1]->alphaCutoff = inf; }},
        {"texture transform",
         [&](Asset& a) {
             TextureTransform turned;
             turned.rotation = nan;
             // Sets the same texture again, this time with the bad transform; the texture itself
             // stays valid.
             a.materials[1]->setTexture(BaseColor, a.materials[1]->getTexture(BaseColor), 0, turned);
         }},
        {"mesh position", [&](Asset& a) { (*a.meshes[0]->positions)[4] = inf; }},
        {"mesh UV", [&](Asset& a) { (*a.meshes[0]->getUVSet(0))[3] = nan; }},
    };
    // The setting is shared by the whole process, so its value is kept here and put back after
    // each export.
    const double scaling = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    for (const Case& c : cases) {
        for (const char* form : {"usda", "usdc", "usdz"}) {
            SCOPED_TRACE(std::string(c.where ? c.where : "nothing spoilt") + ", " + form);
            // Empties the folder for each form, because the listing below must show what this one
            // export left and nothing from the one before.
            fs::remove_all(dir);
            fs::create_directories(dir);
            Asset asset = textured();
            c.spoil(asset);
            setDoubleSetting(DoubleSettingId::ExportScaling, c.scaling);
            test::CapturedLog log;
            const bool written = exportAs(asset, form);
            // Restored before the first check, so that neither a failed check nor the next round
            // leaves the changed scaling in force for later exports.
            setDoubleSetting(DoubleSettingId::ExportScaling, scaling);
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
            // A directory iterator gives the entries in no fixed order, so they are sorted before
            // they are compared with a list.
            std::sort(left.begin(), left.end());
            if (!c.where) {
                EXPECT_TRUE(written) << log.text();
                // The layer with its texture file beside it, or the package alone.
                if (std::string(form) == "usdz") EXPECT_EQ(left, std::vector<std::string>{"model.usdz"});
                else EXPECT_EQ(left, (std::vector<std::string>{"material0_basecolor.jpg", "model." + std::string(form)}));
                continue;
            }
            EXPECT_FALSE(written);
            const std::string text = log.text();
            const std::size_t at = text.find("ERROR: USD export: the asset holds a number that is not finite (" +
                                             std::string(c.where) + ").\n");
            EXPECT_NE(at, std::string::npos) << text;
            // One error is enough: the export must stop at it and not go on to report further
            // ones. As above, npos + 1 starts the search at 0.
            EXPECT_EQ(text.find("ERROR: USD export", at + 1), std::string::npos) << text;
            // Nothing at all may remain, which also rules out a texture file written before the
            // check ran.
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }
}

// The export walks the node tree once per level: a tree of more than 1024
// levels (the root node being the first) fails every form of the export
// before anything is written, also when its deepest levels hold nothing;
// one of 1024 levels is written whole.
TEST_F(UsdExport, NodeTreeDeeperThan1024LevelsFails) {
    // The last depth that is accepted and the first that is refused.
    for (const int levels : {1024, 1025}) {
        // The quad on level 1022, empty nodes below it: its mesh prim lies on
        // level 1023 and the mesh's properties on 1024, as deep as a crate's
        // path tree goes.
        Asset asset;
        asset.root.name = "root";
        asset.meshes.push_back(quadMesh());
        Node* last = &asset.root;
        // Starts at 2 because the root node is level 1. With levels = 1024 the loop adds 1023
        // nodes in a single chain.
        for (int level = 2; level <= levels; ++level) {
            last->children.push_back(namedNode(level == 1022 ? "bottom" : "n", level == 1022 ? 0 : -1));
            // The pointer stays valid because each node gets exactly one child: no vector that
            // holds a node already passed grows again.
            last = &last->children.back();
        }
        for (const char* form : {"usda", "usdc", "usdz"}) {
            SCOPED_TRACE(std::to_string(levels) + " levels, " + form);
            fs::remove_all(dir);
            fs::create_directories(dir);
            test::CapturedLog log;
            const bool written = exportAs(asset, form);
            if (levels == 1025) {
                EXPECT_FALSE(written);
                EXPECT_NE(log.text().find("ERROR: USD export: node hierarchy is too deep.\n"), std::string::npos) << log.text();
                // The depth has to be found out before the first file is opened for writing.
                EXPECT_TRUE(fs::is_empty(dir));
                continue;
            }
            ASSERT_TRUE(written) << log.text();
            EXPECT_EQ(log.text().find("too deep"), std::string::npos) << log.text();
            // The importer or crate side could complain about depth in other words, so the
            // accepted tree must not cause that message either.
            EXPECT_EQ(log.text().find("nested deeper"), std::string::npos) << log.text();
            // The binary form is the one reopened, since its path tree has the depth limit that
            // the accepted tree just meets.
            if (std::string(form) != "usdc") continue;
            SdfLayerRefPtr layer = SdfLayer::FindOrOpen((dir / "model.usdc").string());
            ASSERT_TRUE(layer);
            std::string path = "/root";
            // Adds 1020 steps for the levels 2 to 1021; "bottom" is then level 1022 and its mesh
            // prim 1023.
            for (int level = 2; level < 1022; ++level) path += "/n";
            EXPECT_TRUE(layer->HasSpec(SdfPath(path + "/bottom/mesh_0")));
        }
    }
}

// A package that cannot be written fails the export with its message and
// leaves nothing in the folder.
TEST_F(UsdExport, UnwritablePackageFailsAndLeavesNothing) {
    Asset asset;
    asset.meshes.push_back(quadMesh());
    asset.root.meshIndex = 0;
    // A folder with the name of the package: it exists, but no file can be put in its place.
    fs::create_directories(dir / "taken.usdz");
    // The first target is blocked by the folder above, the second lies in a folder that does not
    // exist.
    for (const fs::path& target : {dir / "taken.usdz", dir / "missing" / "x.usdz"}) {
        test::CapturedLog log;
        EXPECT_FALSE(exportUSDZ(asset, target.string(), nullptr)) << target;
        EXPECT_NE(log.text().find("Cannot write USDZ file '" + target.string() + "'."), std::string::npos) << log.text();
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path());
        // Just the folder made by the test may be there. A temporary file left from a failed write
        // would show up in this list, and a missing folder must not have been created.
        EXPECT_EQ(left, std::vector<fs::path>{dir / "taken.usdz"}) << target;
    }
}

// Normals indexed apart from the positions (one normal per face of a quad,
// as an OBJ gives) go out as an indexed face-varying primvar, and read back
// corner for corner; normals indexed like the positions stay an attribute.
TEST_F(UsdExport, NormalsIndexedApartFromThePointsAreAFaceVaryingPrimvar) {
    Asset asset;
    asset.root.name = "root";
    auto perFace = quadMesh();
    // Two normals for two triangles, pointing to opposite sides. With 4 points there is no way to
    // store them per point, as the points 0 and 2 belong to both triangles.
    perFace->normals = tsn::DoubleVector{0, 0, 1, 0, 0, -1};
    // The corners 0 to 2 use normal 0 and the corners 3 to 5 use normal 1, unlike the position
    // indices 0, 1, 2, 0, 2, 3.
    perFace->normalIndices = tsn::UIntVector{0, 0, 0, 1, 1, 1};
    asset.meshes.push_back(perFace);
    asset.meshes.push_back(quadMesh());
    asset.root.children = {namedNode("faces", 0), namedNode("points", 1)};
    writeAndOpen(asset);
    std::ifstream in(dir / "model.usda");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The texts are compared with the file as written, indentation included, so they depend on the
    // mesh prims lying two levels below the root prim. The last one belongs to the second mesh,
    // whose normals share the indices of the positions.
    for (const char* line : {"normal3f[] primvars:normals = [(0, 0, 1), (0, 0, -1)] (\n"
                             "                interpolation = \"faceVarying\"\n            )",
                             "int[] primvars:normals:indices = [0, 0, 0, 1, 1, 1]",
                             "normal3f[] normals = [(1, 0, 0), (0, 0, 1), (0.6, 0.8, 0), (0, 1, 0)]"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("normals = [(0, 0, 1), (0, 0, -1)]\n"), std::string::npos) << "per-face normals written per point";
    Asset back;
    ASSERT_TRUE(importUSD((dir / "model.usda").string(), back));
    ASSERT_EQ(back.meshes.size(), 2u);
    const Mesh& faces = *back.meshes[0];
    ASSERT_EQ(faces.normalIndices.size(), 6u);
    // Follows the indices and compares the values, so the importer may order the normals as it
    // likes. Corner 4, for example, belongs to triangle 4 / 3 = 1, whose normal starts at element
    // 3.
    for (std::size_t corner = 0; corner < 6; ++corner)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(faces.normals[3 * faces.normalIndices[corner] + k], perFace->normals[3 * (corner / 3) + k]) << corner;
}

TEST_F(UsdExport, CrateAndTextOfOneAssetReadBackEqual) {
    Asset asset;
    asset.meshes.push_back(quadMesh());
    asset.root.meshIndex = 0;
    // Both calls name the same "model.usd". The fourth argument chooses the form and with it the
    // extension, so the two files lie side by side.
    ASSERT_TRUE(exportUSD(asset, (dir / "model.usd").string(), dir.string(), true, nullptr, nullptr));
    ASSERT_TRUE(exportUSD(asset, (dir / "model.usd").string(), dir.string(), false, nullptr, nullptr));
    std::ifstream crate(dir / "model.usdc", std::ios::binary);
    std::string head(11, '\0');
    crate.read(head.data(), 11);
    // A crate begins with the 8 characters PXR-USDC and then its version, here the bytes 0, 8, 0.
    // The length 11 must be given, because the text holds zero bytes and would otherwise end at
    // the first.
    EXPECT_EQ(head, std::string("PXR-USDC\0\x08\0", 11));
    SdfLayerRefPtr binary = SdfLayer::FindOrOpen((dir / "model.usdc").string());
    SdfLayerRefPtr text = SdfLayer::FindOrOpen((dir / "model.usda").string());
    ASSERT_TRUE(binary && text);
    // Both layers pass through the same text writer, so the comparison covers their content and
    // not the way either file stores it. On a mismatch the two texts show where they differ.
    EXPECT_EQ(writeUsdaLayer(*binary), writeUsdaLayer(*text));
    // Both import to the same asset.
    Asset fromBinary, fromText;
    setenv("TSN_USD_PLUGINS", TSN_USD_PLUGIN_DIR, 1);
    ASSERT_TRUE(importUSD((dir / "model.usdc").string(), fromBinary));
    ASSERT_TRUE(importUSD((dir / "model.usda").string(), fromText));
    ASSERT_EQ(fromBinary.meshes.size(), 1u);
    ASSERT_EQ(fromText.meshes.size(), 1u);
    // The positions are held through a pointer, so they are dereferenced to compare the numbers
    // and not the addresses.
    EXPECT_EQ(*fromBinary.meshes[0]->positions, *fromText.meshes[0]->positions);
    EXPECT_EQ(fromBinary.meshes[0]->indices, fromText.meshes[0]->indices);
}

} // namespace
} // namespace tsnx
