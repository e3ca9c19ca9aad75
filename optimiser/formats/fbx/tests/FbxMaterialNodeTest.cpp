// Materials of the three families with their file textures and UV-set
// binding, and the node conversion's geometry rules: geometric offsets,
// inherit types, single materials, broken element indices and the scene
// check.
#include "fbx/tests/FbxTestScenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tsnx::test {
namespace {

// Builds small FBX scenes record by record, imports them and checks the materials, meshes, node
// matrices and log text that come out. Objects get ids chosen by hand; oo connects a child to its
// parent, with 0 as the scene root, and op connects a texture to a named property of a material. A
// scene that needs image files is written beside them in a ScratchDirectory and read with
// importFBX under a CapturedLog. The others go through importFbxBytes, whose result carries the ok
// flag, the log and the asset together.
const std::string kObjData = TSN_FBX_OBJ_DATA;

// A triangle under node "n" (id 1) with two UV sets "A" and "B" and the
// materials given, connected in order.
FbxSceneOut triangleWithMaterials(FbxSceneOut s, const std::vector<std::int64_t>& materials) {
    // Ids 1 and 2 are used up here, so the materials that callers add to the scene must have other
    // ids.
    s.model(1, "n");
    // The last index of an FBX polygon is stored as its bitwise complement, which marks the end of
    // the polygon: -3 is ~2, so this is the triangle 0, 1, 2.
    FbxOutRecord& mesh = s.mesh(2, "triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
    for (const char* set : {"A", "B"}) {
        FbxOutRecord& uv = FbxSceneOut::element(mesh, "LayerElementUV", set, "ByControlPoint", "Direct");
        uv.add("UV", {FbxOut::Ad({0, 0, 1, 0, 0, 1})});
    }
    // AllSame with the single index 0 gives the whole mesh the material connected first to node 1.
    FbxOutRecord& all = FbxSceneOut::element(mesh, "LayerElementMaterial", "", "AllSame", "IndexToDirect");
    all.add("Materials", {FbxOut::Ai({0})});
    s.oo(1, 0);
    s.oo(2, 1);
    // The order of these connections is the numbering that the material indices refer to: with
    // {10, 11, 12}, index 0 means material 10.
    for (std::int64_t m : materials) s.oo(m, 1);
    return s;
}

// Returns the first material of that name, as a reference into the asset, so the asset must
// outlive it. Without a match it records a failure that does not stop the test and returns an
// empty static material, so that the caller still holds a valid reference and its own checks fail
// in turn.
const Material& materialNamed(const Asset& asset, const std::string& name) {
    for (const auto& m : asset.materials)
        if (m->name == name) return *m;
    static const Material none;
    ADD_FAILURE() << "no material " << name;
    return none;
}

// Two textures on one material take the two ways a UV-set name can go. The base colour names "B",
// which the mesh has as its second set, and is bound; the normal map names a set the mesh lacks,
// so it stays off the material and is listed in the log.
TEST(FbxMaterialNode, LambertTexturesBindToTheirUVSets) {
    ScratchDirectory folder("fbx_textures");
    std::filesystem::copy_file(kObjData + "/chair_basecolor.png", folder.file("base.png"));
    std::filesystem::copy_file(kObjData + "/chair_normal.jpg", folder.file("normal.jpg"));
    FbxSceneOut s;
    FbxOutRecord& m = s.material(10, "painted", "phong");
    FbxSceneOut::p1(m, "TransparencyFactor", "Number", 0);
    FbxSceneOut::p3(m, "TransparentColor", "Color", 0.5, 0.5, 0.5);
    FbxOutRecord& base = s.texture(20, "base", "base.png");
    FbxSceneOut::ps(base, "UVSet", "KString", "B");
    // The two axes get different values here and in the translation, so swapped axes would show in
    // the checks on the texture transform below.
    FbxSceneOut::p3(base, "Scaling", "Vector", 2, 3, 1);
    FbxSceneOut::p3(base, "Translation", "Vector", 0.5, 0.25, 0);
    FbxOutRecord& normal = s.texture(21, "normal", "normal.jpg");
    FbxSceneOut::ps(normal, "UVSet", "KString", "elsewhere");
    s.op(20, 10, "DiffuseColor");
    s.op(21, 10, "NormalMap");
    // The scene is moved into the helper, so s and the record references taken from it must not be
    // used after this line.
    const std::string bytes = triangleWithMaterials(std::move(s), {10}).write({});
    const std::string path = folder.write("scene.fbx", bytes);
    Asset asset;
    CapturedLog log;
    ASSERT_TRUE(importFBX(path, asset)) << log.text();
    const Material& painted = materialNamed(asset, "painted");
    // This has to be an ASSERT: the texture instance is dereferenced in the next lines, and an
    // EXPECT would carry on with a null texture.
    ASSERT_NE(painted.getTexture(BaseColor), nullptr) << log.text();
    const auto instance = painted.getTextureInstance(BaseColor);
    EXPECT_EQ(instance->texCoordSet(), 1); // set "B"
    EXPECT_EQ(instance->transform.scale[0], 2);
    EXPECT_EQ(instance->transform.scale[1], 3);
    EXPECT_EQ(instance->transform.offset[0], 0.5);
    // TransparencyFactor 0 looks further: TransparentColor gives 0.5.
    ASSERT_NE(painted.findValue(BaseColor), nullptr);
    // No diffuse colour is written for this material, so the three ones are what the import puts
    // beside a base colour texture. The fourth component is the opacity.
    EXPECT_EQ(*painted.findValue(BaseColor), (Material::Value{1, 1, 1, 0.5}));
    // "elsewhere" names neither set: the normal map stays pending.
    EXPECT_EQ(painted.getTexture(TSNormal), nullptr);
    // The warning lists the image's file name, normal.jpg, and not the name of the texture object,
    // which is "normal".
    EXPECT_NE(log.text().find("Some textures could not be connected to UV maps.\n - normal.jpg\n"), std::string::npos)
        << log.text();
}

// Three materials hang on one node and differ in their property names. The scene is imported
// twice, with only the version of the writing application changed, because that version decides
// how roughness_inv is read: with roughness 0.3 and the flag set, 2019 gives 1 - 0.3 = 0.7, while
// 2023 keeps 0.3.
TEST(FbxMaterialNode, PhysicalMayaAndUnsupportedMaterials) {
    struct Case {
        const char* version;
        double roughness;
    };
    for (const Case& c : {Case{"2023", 0.3}, Case{"2019", 0.7}}) {
        SCOPED_TRACE(c.version);
        FbxSceneOut s("3ds Max", c.version);
        // This material and "maya" below both have the shading model "unknown", so the model alone
        // cannot tell them apart. The prefix of their property names does.
        FbxOutRecord& max = s.material(10, "physical", "unknown");
        FbxSceneOut::p3(max, "3dsMax|Parameters|base_color", "ColorAndAlpha", 0.2, 0.4, 0.6);
        // p3 writes three numbers, and a ColorAndAlpha value has a fourth. It is appended to the
        // last child of Properties70, so this line must directly follow the p3 call that added the
        // property.
        max.child("Properties70").children.back().values.push_back(FbxOut::D(1));
        FbxSceneOut::p1(max, "3dsMax|Parameters|metalness", "Float", 0.75);
        FbxSceneOut::p1(max, "3dsMax|Parameters|roughness", "Float", 0.3);
        FbxSceneOut::pi(max, "3dsMax|Parameters|roughness_inv", "Bool", 1);
        FbxSceneOut::p1(max, "3dsMax|Parameters|transparency", "Float", 0.5);
        FbxSceneOut::p1(max, "3dsMax|Parameters|emission", "Float", 2);
        FbxSceneOut::p3(max, "3dsMax|Parameters|emit_color", "ColorAndAlpha", 0.5, 0.25, 0);
        max.child("Properties70").children.back().values.push_back(FbxOut::D(1));
        FbxOutRecord& maya = s.material(11, "maya", "unknown");
        FbxSceneOut::p1(maya, "Maya|metallic", "Float", 0.25);
        FbxSceneOut::p1(maya, "Maya|roughness", "Float", 0.5);
        // Neither the shading model nor the one property belongs to a supported family, which is
        // what leads to the error checked below.
        FbxOutRecord& odd = s.material(12, "odd", "shaderfx");
        FbxSceneOut::p1(odd, "SomethingElse", "Float", 1);
        const FbxImportResult r = importFbxBytes(triangleWithMaterials(std::move(s), {10, 11, 12}).write({}));
        ASSERT_TRUE(r.ok) << r.log;
        // The mesh uses material 0 of its node only; the others are removed
        // as unreferenced, so look at the log and at the kept one.
        const Material& physical = materialNamed(r.asset, "physical");
        ASSERT_NE(physical.findValue(BaseColor), nullptr);
        // The colour comes through unchanged. The 0.5 at the end follows from the transparency of
        // 0.5, not from the alpha of 1 appended to the colour.
        EXPECT_EQ(*physical.findValue(BaseColor), (Material::Value{0.2, 0.4, 0.6, 0.5}));
        EXPECT_EQ((*physical.findValue(Metallic))[0], 0.75);
        EXPECT_NEAR((*physical.findValue(Roughness))[0], c.roughness, 1e-7);
        // The emission factor is multiplied into the colour and also kept as the fourth component:
        // 0.5 * 2 = 1, 0.25 * 2 = 0.5, 0 * 2 = 0, then 2.
        EXPECT_EQ(*physical.findValue(Emissive), (Material::Value{1, 0.5, 0, 2}));
        // None of the properties written above asks for this; the import sets it for the physical
        // material by itself.
        EXPECT_TRUE(physical.doubleSided);
        EXPECT_NE(r.log.find("ERROR: Material 'odd' is not supported. Shading model: 'shaderfx'."), std::string::npos)
            << r.log;
        // "maya" is no longer in the asset at this point, so the missing error is the sign that
        // its family was recognised.
        EXPECT_EQ(r.log.find("Material 'maya' is not supported"), std::string::npos) << r.log;
    }
}

// A mesh without UV sets cannot show the physical material's texture: it
// gets an untextured copy with the material's own values, and the warning.
TEST(FbxMaterialNode, PhysicalMaterialOnAMeshWithoutUVSetsBecomesUntextured) {
    ScratchDirectory folder("fbx_untextured");
    std::filesystem::copy_file(kObjData + "/chair_basecolor.png", folder.file("base.png"));
    FbxSceneOut s("3ds Max", "2023");
    FbxOutRecord& max = s.material(10, "physical", "unknown");
    FbxSceneOut::p3(max, "3dsMax|Parameters|base_color", "ColorAndAlpha", 0.2, 0.4, 0.6);
    max.child("Properties70").children.back().values.push_back(FbxOut::D(1));
    FbxSceneOut::p1(max, "3dsMax|Parameters|base_color_map", "Reference", 0);
    s.texture(20, "base", "base.png");
    // The connection finds its target by property name, so this string must be the same as that of
    // the Reference property declared on the material.
    s.op(20, 10, "3dsMax|Parameters|base_color_map");
    s.model(1, "bare");
    // The mesh gets no LayerElementUV at all, which is the condition this test is about.
    FbxOutRecord& mesh = s.mesh(2, "bareMesh", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
    FbxSceneOut::element(mesh, "LayerElementMaterial", "", "AllSame", "IndexToDirect")
        .add("Materials", {FbxOut::Ai({0})});
    s.oo(1, 0);
    s.oo(2, 1);
    s.oo(10, 1);
    const std::string path = folder.write("scene.fbx", s.write({}));
    Asset asset;
    CapturedLog log;
    ASSERT_TRUE(importFBX(path, asset)) << log.text();
    EXPECT_NE(log.text().find("WARNING: Mesh 'bareMesh' does not contain any UV channels, but it does have textures "
                              "associated with it."),
              std::string::npos)
        << log.text();
    ASSERT_EQ(asset.meshes.size(), 1u);
    // The material is reached through the mesh's index and not by name, since the untextured copy
    // is also called "physical" and a search by name could not tell it from the original.
    const Material& used = *asset.materials[std::size_t(asset.meshes[0]->materialIndex)];
    EXPECT_EQ(used.name, "physical");
    EXPECT_FALSE(used.hasTextures());
    ASSERT_NE(used.findValue(BaseColor), nullptr);
    // The copy keeps the base colour of the file. No transparency is written here, so the fourth
    // component is 1.
    EXPECT_EQ(*used.findValue(BaseColor), (Material::Value{0.2, 0.4, 0.6, 1}));
    // The textured original is no longer used and was removed.
    for (const auto& m : asset.materials) EXPECT_FALSE(m->hasTextures());
}

// One scene covers a child with inherit type 2, geometric offsets, and three element layers whose
// indices need care: one normal index and two UV indices are out of range, and the material index
// picks the second material.
TEST(FbxMaterialNode, GeometricOffsetInheritTypeAndElementMends) {
    FbxSceneOut s;
    FbxOutRecord& parent = s.model(1, "parent", "Null");
    FbxSceneOut::p3(parent, "Lcl Scaling", "Lcl Scaling", 2, 2, 2);
    FbxOutRecord& child = s.model(2, "child");
    FbxSceneOut::p3(child, "Lcl Scaling", "Lcl Scaling", 3, 3, 3);
    FbxSceneOut::pi(child, "InheritType", "enum", 2);
    FbxSceneOut::p3(child, "GeometricTranslation", "Vector3D", 10, 0, 0);
    FbxSceneOut::p3(child, "GeometricScaling", "Vector3D", 1, 1, 2);
    FbxOutRecord& mesh = s.mesh(3, "m", {0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, -3});
    FbxOutRecord& normals = FbxSceneOut::element(mesh, "LayerElementNormal", "", "ByPolygonVertex", "IndexToDirect");
    normals.add("Normals", {FbxOut::Ad({0, 0, 1})});
    // The Normals array holds three numbers, so a single normal, and 0 is the one valid index. The
    // 5 makes the import drop the whole layer and not just that corner.
    normals.add("NormalsIndex", {FbxOut::Ai({0, 0, 5})});
    FbxOutRecord& uv = FbxSceneOut::element(mesh, "LayerElementUV", "map", "ByPolygonVertex", "IndexToDirect");
    uv.add("UV", {FbxOut::Ad({0.5, 0.5, 1, 1})});
    // Two UV pairs are stored, so 0 and 1 are valid. Of {1, -1, 7} the first stays and the other
    // two become 0, which gives the {1, 0, 0} expected below.
    uv.add("UVIndex", {FbxOut::Ai({1, -1, 7})});
    FbxOutRecord& materials = FbxSceneOut::element(mesh, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect");
    // There is one polygon and therefore one entry. Index 1 means the second material connected to
    // the child, id 5, so the order of the last two oo calls matters.
    materials.add("Materials", {FbxOut::Ai({1})});
    s.material(4, "first", "lambert");
    s.material(5, "second", "lambert");
    s.oo(1, 0);
    s.oo(2, 1);
    s.oo(3, 2);
    s.oo(4, 2);
    s.oo(5, 2);
    const FbxImportResult r = importFbxBytes(s.write({}));
    ASSERT_TRUE(r.ok) << r.log;
    const Node* node = findByName(r.asset.root, "child");
    ASSERT_NE(node, nullptr);
    // Rrs: the child's own scale is dropped; the offset goes into the positions.
    EXPECT_NEAR((node->matrix - Eigen::Matrix4d::Identity()).norm(), 0, 1e-12) << node->matrix;
    const Mesh& m = *r.asset.meshes[std::size_t(node->meshIndex)];
    // The first corner is (0, 0, 1) in the file. Geometric scaling by (1, 1, 2) and then
    // translation by (10, 0, 0) turn it into (10, 0, 2).
    EXPECT_EQ((*m.positions)[0], 10);
    EXPECT_EQ((*m.positions)[2], 2);
    // Every face uses the node's second material: one index, no per-face ids.
    EXPECT_TRUE(m.faceMaterials.empty());
    EXPECT_EQ(r.asset.materials[std::size_t(m.materialIndex)]->name, "second");
    // A normal index outside the normals drops the file's normals.
    EXPECT_NE(r.log.find("Ignoring invalid normal indices of mesh 'm'."), std::string::npos) << r.log;
    // UV indices outside the values become 0, with a warning once per process.
    ASSERT_EQ(m.numUVSets(), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>(m.getUVIndices(0)->begin(), m.getUVIndices(0)->end()),
              (std::vector<std::uint32_t>{1, 0, 0}));
    // The import is repeated because the first log cannot be relied on to hold the warning: an
    // earlier test in the same process may have used it up. After the first import the second must
    // be silent in either case.
    const FbxImportResult again = importFbxBytes(s.write({}));
    EXPECT_EQ(again.log.find("invalid UV indices"), std::string::npos) << again.log;
}

// Under a parent scaled by 2, children scaled by 3 with each inherit type, a
// child whose geometric translation and rotation are baked into its positions
// and normals, and a chain of empty nulls, which is dropped.
TEST(FbxMaterialNode, InheritTypesGeometricRotationAndEmptyNulls) {
    FbxSceneOut s;
    FbxOutRecord& parent = s.model(1, "parent", "Null");
    FbxSceneOut::p3(parent, "Lcl Scaling", "Lcl Scaling", 2, 2, 2);
    s.oo(1, 0);
    // The position in this array is also the InheritType value written in the loop, and ownScale
    // further down follows the same order, so the three must be changed together.
    const char* names[] = {"rrss", "rsrs", "rrs"};
    for (int k = 0; k < 3; ++k) {
        FbxOutRecord& child = s.model(10 + k, names[k]);
        FbxSceneOut::p3(child, "Lcl Scaling", "Lcl Scaling", 3, 3, 3);
        FbxSceneOut::pi(child, "InheritType", "enum", k);
        // The mesh gives the node something to show; a null with nothing below it is dropped, as
        // the end of this test checks.
        s.mesh(20 + k, std::string(names[k]) + "Mesh", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
        s.oo(10 + k, 1);
        s.oo(20 + k, 10 + k);
    }
    FbxOutRecord& turned = s.model(30, "turned");
    FbxSceneOut::p3(turned, "GeometricTranslation", "Vector3D", 10, 0, 0);
    FbxSceneOut::p3(turned, "GeometricRotation", "Vector3D", 0, 0, 90);
    FbxOutRecord& mesh = s.mesh(31, "turnedMesh", {0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, -3});
    FbxSceneOut::element(mesh, "LayerElementNormal", "", "ByControlPoint", "Direct")
        .add("Normals", {FbxOut::Ad({1, 0, 0, 1, 0, 0, 1, 0, 0})});
    s.oo(30, 0);
    s.oo(31, 30);
    // "hollow" has a child, but that child shows nothing either. Having children is therefore not
    // enough to keep a null.
    s.model(40, "hollow", "Null");
    s.model(41, "hollower", "Null");
    s.oo(40, 0);
    s.oo(41, 40);
    const FbxImportResult r = importFbxBytes(s.write({}));
    ASSERT_TRUE(r.ok) << r.log;

    // RrSs and RSrs keep the child's own scale; Rrs sets it to 1.
    const double ownScale[] = {3, 3, 1};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const Node* node = findByName(r.asset.root, names[k]);
        ASSERT_NE(node, nullptr);
        // The lengths of the three columns are the scale factors, whatever rotation the matrix
        // also holds.
        const Eigen::Vector3d columns = node->getLocalTransform().topLeftCorner<3, 3>().colwise().norm();
        EXPECT_NEAR((columns - Eigen::Vector3d::Constant(ownScale[k])).norm(), 0, 1e-12) << columns.transpose();
    }

    // The geometric offset is in the positions and the turned normals, not in the node.
    const Node* node = findByName(r.asset.root, "turned");
    ASSERT_TRUE(node && node->meshIndex >= 0);
    EXPECT_NEAR((node->getLocalTransform() - Eigen::Matrix4d::Identity()).norm(), 0, 1e-12) << node->getLocalTransform();
    const Mesh& m = *r.asset.meshes[std::size_t(node->meshIndex)];
    ASSERT_EQ(m.positions->size(), 9u);
    // Corner 1 is (1, 0, 0) in the file. Turned by 90 degrees about z it is (0, 1, 0), and moved
    // by 10 it is (10, 1, 0). Moving before turning would give (0, 11, 0) instead.
    const Eigen::Vector3d corner1((*m.positions)[3], (*m.positions)[4], (*m.positions)[5]);
    EXPECT_NEAR((corner1 - Eigen::Vector3d(10, 1, 0)).norm(), 0, 1e-12) << corner1.transpose();
    // With no normal indices the loop below would check nothing and pass, so the test stops here
    // in that case.
    ASSERT_FALSE(m.normalIndices.empty()) << r.log;
    for (std::uint32_t n : m.normalIndices) {
        ASSERT_LT(3 * std::size_t(n) + 2, m.normals.size());
        // Normals take the rotation but not the translation: (1, 0, 0) becomes (0, 1, 0), with no
        // 10 in it.
        const Eigen::Vector3d normal(m.normals[3 * n], m.normals[3 * n + 1], m.normals[3 * n + 2]);
        EXPECT_NEAR((normal - Eigen::Vector3d(0, 1, 0)).norm(), 0, 1e-6) << normal.transpose();
    }

    EXPECT_EQ(findByName(r.asset.root, "hollow"), nullptr);
    EXPECT_EQ(findByName(r.asset.root, "hollower"), nullptr);
}

// One material with a texture on UV set "B", shown by two meshes that hold
// "B" at different set indices: each binding replaces the slot's texture, so
// the mesh converted last decides.
TEST(FbxMaterialNode, SharedMaterialBindsToTheMeshConvertedLast) {
    ScratchDirectory folder("fbx_shared_material");
    std::filesystem::copy_file(kObjData + "/chair_basecolor.png", folder.file("base.png"));
    struct Case {
        const char* order;
        bool setBFirstLast; // the mesh converted last holds "B" as set 0
        int expectedSet;
    };
    for (const Case& c : {Case{"A B, then B A", true, 0}, Case{"B A, then A B", false, 1}}) {
        SCOPED_TRACE(c.order);
        FbxSceneOut s;
        s.material(50, "shared", "lambert");
        FbxSceneOut::ps(s.texture(60, "base", "base.png"), "UVSet", "KString", "B");
        s.op(60, 50, "DiffuseColor");
        for (int n = 0; n < 2; ++n) {
            // True if this mesh lists "B" before "A". With setBFirstLast true, n = 0 gives false
            // and n = 1 gives true, so the last mesh has "B" as set 0. With false the two swap,
            // and the last mesh has "B" as set 1.
            const bool bFirst = (n == 1) == c.setBFirstLast;
            s.model(1 + 10 * n, "node" + std::to_string(n));
            FbxOutRecord& mesh =
                s.mesh(2 + 10 * n, "mesh" + std::to_string(n), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
            for (const char* set : {bFirst ? "B" : "A", bFirst ? "A" : "B"})
                FbxSceneOut::element(mesh, "LayerElementUV", set, "ByControlPoint", "Direct")
                    .add("UV", {FbxOut::Ad({0, 0, 1, 0, 0, 1})});
            FbxSceneOut::element(mesh, "LayerElementMaterial", "", "AllSame", "IndexToDirect")
                .add("Materials", {FbxOut::Ai({0})});
            s.oo(1 + 10 * n, 0);
            s.oo(2 + 10 * n, 1 + 10 * n);
            // Both nodes connect to the same material id, which is what makes the material shared.
            s.oo(50, 1 + 10 * n);
        }
        const std::string path = folder.write("scene.fbx", s.write({}));
        Asset asset;
        CapturedLog log;
        ASSERT_TRUE(importFBX(path, asset)) << log.text();
        ASSERT_EQ(asset.meshes.size(), 2u);
        // Equal indices show that the meshes really share one material and that no copy was made
        // for either of them.
        EXPECT_EQ(asset.meshes[0]->materialIndex, asset.meshes[1]->materialIndex);
        const Material& shared = materialNamed(asset, "shared");
        ASSERT_NE(shared.getTexture(BaseColor), nullptr) << log.text();
        EXPECT_EQ(shared.getTextureInstance(BaseColor)->texCoordSet(), c.expectedSet);
    }
}

// The invalid-UV warning is given once per process: a fresh process (the
// death-test child, started anew) logs it for its first such mesh only.
TEST(FbxMaterialNode, InvalidUVIndexWarningIsGivenOncePerProcess) {
    // The threadsafe style runs the test program again from its start for the child. The fast
    // style would fork this process and hand the child a warning already spent by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto importTwice = [] {
        FbxSceneOut s;
        s.model(1, "n");
        FbxOutRecord& mesh = s.mesh(2, "m", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
        FbxOutRecord& uv = FbxSceneOut::element(mesh, "LayerElementUV", "map", "ByPolygonVertex", "IndexToDirect");
        uv.add("UV", {FbxOut::Ad({0.5, 0.5, 1, 1})});
        // Two UV pairs are stored, so 9 and -1 are both out of range and the mesh qualifies for
        // the warning.
        uv.add("UVIndex", {FbxOut::Ai({1, 9, -1})});
        s.oo(1, 0);
        s.oo(2, 1);
        const std::string warning = "WARNING: FBX import: individual triangles with invalid UV indices found.";
        const FbxImportResult first = importFbxBytes(s.write({}));
        const FbxImportResult second = importFbxBytes(s.write({}));
        const bool once = first.ok && second.ok && first.log.find(warning) != std::string::npos &&
                          second.log.find(warning) == std::string::npos;
        // The exit code carries the child's result to the parent: 0 if both imports succeeded and
        // only the first one logged the warning.
        std::exit(once ? 0 : 1);
    };
    EXPECT_EXIT(importTwice(), testing::ExitedWithCode(0), "");
}

// An element without its value array fails the import with the layer's
// error, which the command pipeline reports.
TEST(FbxMaterialNode, ElementsWithoutValuesFailTheImport) {
    for (const char* kind : {"LayerElementUV", "LayerElementNormal"}) {
        SCOPED_TRACE(kind);
        FbxSceneOut s;
        s.model(1, "n");
        FbxOutRecord& mesh = s.mesh(2, "m", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
        // Only the element's mapping and reference modes are written; the UV or Normals array that
        // would follow is left out.
        FbxSceneOut::element(mesh, kind, "set", "ByPolygonVertex", "Direct");
        s.oo(1, 0);
        s.oo(2, 1);
        try {
            importFbxBytes(s.write({}));
            // Reached only if the import returns normally, so a missing exception counts as a
            // failure too.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "FbxLayerElementArrayTemplate - mDirectArray is NULL");
        }
    }
}

// The first scene has defects that are reported as warnings while the import still succeeds. The
// second is refused as a whole because its nodes are nested too deeply.
TEST(FbxMaterialNode, SceneCheckDetailsAndDeepTrees) {
    FbxSceneOut s;
    s.model(1, "a", "Null");
    s.oo(1, 0);
    // No object has the id 77. The node also has a proper connection to the root, so it is just
    // this extra one that is reported.
    s.oo(1, 77);
    s.object("AnimationStack", 50, "Take", "AnimStack", "");
    s.object("AnimationLayer", 51, "Empty", "AnimLayer", "");
    s.oo(51, 50);
    const FbxImportResult r = importFbxBytes(s.write({}));
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_NE(r.log.find("WARNING: FBX SDK scene integrity check failed.\nDetail #1: connection to a missing object 77\n"
                         "Detail #2: animation layer 'Empty' is empty\n"),
              std::string::npos)
        << r.log;

    FbxSceneOut deep;
    // Node i hangs below node i - 1, and node 1 below the root, so this is a single chain of 1100
    // levels, above the limit of 1024.
    for (int i = 1; i <= 1100; ++i) {
        deep.model(i, "n", "Null");
        deep.oo(i, i - 1);
    }
    const FbxImportResult refused = importFbxBytes(deep.write({}));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.log.find("FBX SDK import failed: 'node hierarchy deeper than 1024 levels'."), std::string::npos)
        << refused.log;
    // A refused import must leave no partly built tree in the asset.
    EXPECT_TRUE(refused.asset.root.children.empty());
}

} // namespace
} // namespace tsnx::test
