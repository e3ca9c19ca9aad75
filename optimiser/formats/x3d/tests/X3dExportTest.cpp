/*
 * Exports small assets built in memory into scratch directories and compares the document text,
 * the binary corner files and the log with what is expected. The tests start from quadAsset, vary
 * its materials or index lists, and mostly call exportX3D, which runs the whole path. Two of them
 * call writeX3DBinaryGeometry directly, so that damaged or uneven index lists reach it without the
 * copy and flattening. The log capture is created before the call under test, since its text is
 * compared afterwards.
 */
#include "material/ExportTextures.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ScratchDirectory.h"
#include "x3d/X3dFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tsnx {
namespace {

// Binary mode keeps the bytes as stored, so readFloats can use it too. A file that cannot be
// opened gives an empty string, which then fails the comparison or size check.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> readFloats(const std::string& path) {
    const std::string bytes = readText(path);
    // A trailing part of fewer than 4 bytes is dropped. The bytes are copied unchanged, so this
    // expects a little-endian host, matching the order in the files.
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Changes the shared setting and puts the old value back when the scope ends, also when a failed
// ASSERT returns early from the test.
struct IntSettingScope {
    IntSettingScope(int id, std::int32_t value) : setting(getIntSetting(id)), saved(setting->value) { setting->value = value; }
    ~IntSettingScope() { setting->value = saved; }
    IntSetting* setting;
    std::int32_t saved;
};

std::shared_ptr<Texture> smallTexture() {
    auto image = std::make_shared<TextureImage>(2, 2, TextureImage::RGB8, TextureImage::kFormatMask);
    auto* pixels = static_cast<std::uint8_t*>(image->imageNoLoad().data);
    // 2 x 2 texels of 3 bytes make 12 bytes, here rising from 40 to 150.
    for (int i = 0; i < 12; ++i) pixels[i] = std::uint8_t(40 + i * 10);
    return std::make_shared<Texture>(image, TextureSampler{});
}

// Two triangles spanning x from -1 to 3 under the root, with per-corner
// normals and UVs when asked.
Asset quadAsset(bool normals, bool uvs) {
    Asset asset;
    auto mesh = std::make_shared<Mesh>();
    // A quad 4 wide and 2 high in the plane z = 0, so its box has the centre (1, 1, 0) and the
    // size (4, 2, 0).
    const double positions[] = {-1, 0, 0, 3, 0, 0, 3, 2, 0, -1, 2, 0};
    mesh->positions->append(positions, 12);
    const std::uint32_t corners[] = {0, 1, 2, 0, 2, 3};
    mesh->indices.append(corners, 6);
    if (normals) {
        const double normal[] = {0, 0, 1};
        mesh->normals.append(normal, 3);
        // All six corners share the one normal, so normal indices differ from position indices,
        // and mixing up the two lists would read past the normals.
        const std::uint32_t normalCorners[] = {0, 0, 0, 0, 0, 0};
        mesh->normalIndices.append(normalCorners, 6);
    }
    if (uvs) {
        const double uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->getOrCreateUVSet(0).append(uv, 8);
        // The four UV pairs are in the order of the four positions, so the same corner list serves
        // both.
        mesh->getOrCreateUVIndices(0).append(corners, 6);
    }
    // No material is added here: the tests that use materials[0] rely on a new Asset already
    // having one.
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    Node child;
    child.meshIndex = 0;
    asset.root.children.push_back(child);
    return asset;
}

// Separate from the exporter's own header, so a change on one side alone fails the tests. Its
// length also marks where the appearance text begins.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" \"http://www.web3d.org/specifications/x3d-3.0.dtd\">\n"
    "<X3D xmlns:xsd='http://www.w3.org/2001/XMLSchema-instance' profile='Full' version='3.0' "
    "xsd:noNamespaceSchemaLocation='http://www.web3d.org/specifications/x3d-3.0.xsd'>\n"
    "<Scene>\n  <Shape>\n    <Appearance>\n";

TEST(X3dExport, DocumentAndBinaryFilesOfATexturedQuad) {
    test::ScratchDirectory dir("x3d_export");
    Asset asset = quadAsset(true, true);
    asset.materials[0]->setTexture(BaseColor, smallTexture(), 0, TextureTransform{});
    asset.materials[0]->setValue(BaseColor, {0.2, 0.3, 0.4, 1}); // colours are not written
    const std::string baseName = Material::getTextureFileName("material0_", asset.materials[0]->getTexture(BaseColor), ExportBaseColor);
    test::CapturedLog log;
    ASSERT_TRUE(exportX3D(asset, dir.file("chair.x3d"), dir.path())) << log.text();
    EXPECT_EQ(log.text().find("WARNING"), std::string::npos) << log.text();

    // vertexCount is 6 because it counts triangle corners, not the 4 distinct positions. The 19
    // decimals come from the format exportX3D sets on its stream.
    const std::string expected =
        std::string(kHead) + "         <Material></Material>\n" + "                 <ImageTexture url='" + baseName +
        "'></ImageTexture>\n" + "        </Appearance>\n" +
        "        <binaryGeometry solid='false' DEF='BG_0' vertexCount='6' primType='\"TRIANGLES\"' "
        "position='1.0000000000000000000 1.0000000000000000000 0.0000000000000000000' "
        "size='4.0000000000000000000 2.0000000000000000000 0.0000000000000000000' "
        "coord='binGeo/positions.bin' coordType='Float32' normal='binGeo/normals.bin' normalType='Float32' "
        "texcoord='binGeo/texcoords.bin' texCoordType='Float32' ></binaryGeometry>\n"
        "    </Shape>\n</Scene>\n</X3D>";
    EXPECT_EQ(readText(dir.file("chair.x3d")), expected);
    EXPECT_TRUE(std::filesystem::exists(dir.file(baseName)));

    const std::vector<float> positions = readFloats(dir.file("binGeo/positions.bin"));
    ASSERT_EQ(positions.size(), 18u); // 36 bytes per triangle
    // Floats 3 to 5 are the second corner, whose index 1 names the position (3, 0, 0).
    EXPECT_EQ(std::vector<float>(positions.begin() + 3, positions.begin() + 6), (std::vector<float>{3, 0, 0}));
    EXPECT_EQ(readFloats(dir.file("binGeo/normals.bin")).size(), 18u);
    const std::vector<float> uvs = readFloats(dir.file("binGeo/texcoords.bin"));
    ASSERT_EQ(uvs.size(), 12u); // 24 bytes per triangle, V as stored
    // Floats 4 and 5 are the third corner, whose index 2 names the UV pair (1, 1).
    EXPECT_EQ(std::vector<float>(uvs.begin() + 4, uvs.begin() + 6), (std::vector<float>{1, 1}));

    // The syntax check runs only where xmllint is installed; elsewhere the test passes without it.
    if (std::system("xmllint --version > /dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + dir.file("chair.x3d") + "'").c_str()), 0);
    }
}

TEST(X3dExport, AppearanceFollowsTheWrittenMaps) {
    const std::string plain = "         <Material></Material>\n";
    const std::string shaderOpen =
        "         <CommonSurfaceShader normalSpace='TANGENT' specularFactor=\"0 0 0\" shininessFactor=\"0.5\">\n";
    const std::string shaderClose = "          </CommonSurfaceShader>\n";
    // The names are taken from other texture objects than the exported ones, so the test relies on
    // equal textures getting equal names.
    const std::string normalName = Material::getTextureFileName("material0_", smallTexture(), ExportNormal);
    const std::string baseName = Material::getTextureFileName("material0_", smallTexture(), ExportBaseColor);
    const std::string normalLine = "                 <ImageTexture containerField='normalTexture' url='" + normalName + "'></ImageTexture>\n";
    const std::string diffuseLine = "                 <ImageTexture containerField='diffuseTexture' url='" + baseName + "'></ImageTexture>\n";
    struct Case {
        const char* name;
        bool base, normal;
        std::int32_t maxNormalResolution;
        std::string appearance;
    };
    // The last case sets a normal map but a limit of 0, so no file is written and the appearance
    // must fall back to the plain Material.
    const Case cases[] = {
        {"no textures", false, false, 8192, plain},
        {"normal map only", false, true, 8192, shaderOpen + normalLine + shaderClose},
        {"both maps", true, true, 8192, shaderOpen + normalLine + diffuseLine + shaderClose},
        {"normal maps switched off", false, true, 0, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory dir("x3d_appearance");
        // Lives for one pass of the loop, so the limit of 0 cannot carry over into another case or
        // test.
        IntSettingScope resolution(IntSettingId::ExportMaxNormalMapResolution, c.maxNormalResolution);
        Asset asset = quadAsset(true, true);
        if (c.base) asset.materials[0]->setTexture(BaseColor, smallTexture(), 0, TextureTransform{});
        if (c.normal) asset.materials[0]->setTexture(TSNormal, smallTexture(), 0, TextureTransform{});
        test::CapturedLog log;
        ASSERT_TRUE(exportX3D(asset, dir.file("a.x3d"), dir.path())) << log.text();
        const std::string text = readText(dir.file("a.x3d"));
        // Skips the header by length and compares only the text up to the closing Appearance tag,
        // which is the part writeAppearance produces.
        const std::size_t from = std::strlen(kHead);
        const std::size_t to = text.find("        </Appearance>\n");
        ASSERT_NE(to, std::string::npos);
        EXPECT_EQ(text.substr(from, to - from), c.appearance);
        EXPECT_EQ(std::filesystem::exists(dir.file(normalName)), c.normal && c.maxNormalResolution > 0);
    }
}

// Both maps carry a transform, yet a single warning has to cover them.
TEST(X3dExport, TextureTransformsAreWarnedAboutOnce) {
    test::ScratchDirectory dir("x3d_transform");
    Asset asset = quadAsset(true, true);
    TextureTransform moved;
    moved.offset[0] = 0.5;
    asset.materials[0]->setTexture(BaseColor, smallTexture(), 0, moved);
    asset.materials[0]->setTexture(TSNormal, smallTexture(), 0, moved);
    test::CapturedLog log;
    ASSERT_TRUE(exportX3D(asset, dir.file("a.x3d"), dir.path()));
    const std::string warning = "WARNING: The input asset contains texture transformations. These will be ignored and may "
                                "result in incorrect UV mapping.\n";
    const std::size_t first = log.text().find(warning);
    ASSERT_NE(first, std::string::npos) << log.text();
    // Searching on from one character past the first match finds any second copy of the warning.
    EXPECT_EQ(log.text().find(warning, first + 1), std::string::npos) << "warned once";
    const std::vector<float> uvs = readFloats(dir.file("binGeo/texcoords.bin"));
    ASSERT_EQ(uvs.size(), 12u);
    // The third float is U of the second corner, stored as 1. Applying the offset of 0.5 would
    // have given 1.5.
    EXPECT_EQ(uvs[2], 1.0f); // untransformed
}

TEST(X3dExport, MeshWithoutNormalsOrUVs) {
    test::ScratchDirectory dir("x3d_plain");
    test::CapturedLog log;
    ASSERT_TRUE(exportX3D(quadAsset(false, false), dir.file("a.x3d"), dir.path())) << log.text();
    const std::string text = readText(dir.file("a.x3d"));
    EXPECT_EQ(text.find("texcoord"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("binGeo/texcoords.bin")));
    const std::vector<float> normals = readFloats(dir.file("binGeo/normals.bin"));
    ASSERT_EQ(normals.size(), 18u);
    // The exporter has to supply these normals. The first triangle runs counter-clockwise seen
    // from +Z, so its normal is (0, 0, 1).
    EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 3), (std::vector<float>{0, 0, 1}));
}

TEST(X3dExport, BinaryGeometryDropsAnIncompleteTriangle) {
    test::ScratchDirectory dir("x3d_corners");
    Asset asset = quadAsset(true, false);
    Mesh& mesh = *asset.meshes[0];
    // A seventh corner begins a third triangle that is never completed. The normal indices grow
    // with it, so both lists stay equally long.
    mesh.indices.append(std::vector<std::uint32_t>{1}.data(), 1);
    mesh.normalIndices.append(std::vector<std::uint32_t>{0}.data(), 1);
    std::ostringstream document;
    document.precision(3);
    ASSERT_TRUE(writeX3DBinaryGeometry(document, dir.file("binGeo"), asset));
    EXPECT_NE(document.str().find("vertexCount='6'"), std::string::npos);
    // 6 corners of 3 floats at 4 bytes each make 72 bytes; keeping the seventh corner would give
    // 84.
    EXPECT_EQ(std::filesystem::file_size(dir.file("binGeo/positions.bin")), 72u);
}

TEST(X3dExport, RefusedInputsWriteNoDocument) {
    struct Case {
        const char* name;
        std::function<void(Asset&)> damage;
        const char* error;
    };
    // Clearing the meshes also clears the nodes, so none is left pointing at mesh 0. The UV cases
    // break one rule each: 3 UV indices are fewer than the 6 corners, and index 40 lies past the 4
    // UV pairs.
    const Case cases[] = {
        {"no mesh", [](Asset& a) { a.meshes.clear(); a.root.children.clear(); }, "missing mesh data."},
        {"short UV corners", [](Asset& a) { a.meshes[0]->getUVIndices(0)->resize(3); },
         "UV indices do not match the triangle corners."},
        {"UV corner past the values", [](Asset& a) { (*a.meshes[0]->getUVIndices(0))[1] = 40; },
         "UV indices do not match the triangle corners."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory dir("x3d_refused");
        Asset asset = quadAsset(true, true);
        c.damage(asset);
        std::ostringstream document;
        test::CapturedLog log;
        EXPECT_FALSE(writeX3DBinaryGeometry(document, dir.file("binGeo"), asset));
        EXPECT_EQ(log.text(), std::string("ERROR: Writing X3D file failed, ") + c.error + "\n");
        // The checks run before the first output, so a refusal must leave both the stream and the
        // disk untouched.
        EXPECT_EQ(document.str(), "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("binGeo")));
    }
    test::ScratchDirectory dir("x3d_empty");
    // exportX3D makes its own mesh check before it opens the document, so the error appears once
    // and no file is created.
    Asset empty;
    test::CapturedLog log;
    EXPECT_FALSE(exportX3D(empty, dir.file("a.x3d"), dir.path()));
    EXPECT_EQ(log.text(), "ERROR: Writing X3D file failed, missing mesh data.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.x3d")));
}

} // namespace
} // namespace tsnx
