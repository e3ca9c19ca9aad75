/*
 * Builds the sample assets and image bytes that the cache tests save and load. The main asset is
 * put together from the bottom up: meshes, node tree, skin, lights, animations, then materials,
 * with parts linked by shared pointers, list indices and node ids. Several objects are shared on
 * purpose, and the tests rely on that as well as on the exact names, values and order, so an edit
 * here usually needs one there.
 */
#include "WorkshopFixture.h"

#include "cache/AssetCache.h"

#include <stb/stb_image_write.h>

#include <fstream>
#include <sstream>

namespace tsnx::test {
namespace {

// Gives all corners one normal along z, through normal indices that are all 0. The positions come
// in as a shared pointer, so passing the same one twice makes two meshes use one array.
std::shared_ptr<Mesh> flatMesh(std::shared_ptr<tsn::DoubleVector> positions, tsn::UIntVector indices,
                               const std::string& name) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->positions = std::move(positions);
    mesh->indices = std::move(indices);
    mesh->normals = tsn::DoubleVector{0, 0, 1};
    // Reads the size from the mesh, because the parameter has been moved from by now.
    mesh->normalIndices = tsn::UIntVector(mesh->indices.size(), 0);
    return mesh;
}

// The caller matches the number of floats to the type: three Vec3 keys need nine values, two Mat4
// matrices need 32.
std::shared_ptr<BufferDataT<float>> floats(BufferData::ElementType type, std::vector<float> values) {
    auto buffer = std::make_shared<BufferDataT<float>>(type);
    buffer->values = std::move(values);
    return buffer;
}

// Pass -1 for a node without a mesh, as the joints and lights do.
Node meshNode(std::int32_t mesh, const std::string& name, double x) {
    Node node;
    node.name = name;
    node.meshIndex = mesh;
    node.transformMode = Instance::TrsForm;
    node.translation = {x, 0, 0};
    return node;
}

} // namespace

// Encodes 2 x 2 RGB pixels, red and green above blue and white. The row stride is 2 * 3 = 6 bytes.
// Tests compare stored bytes with a new call, so the result must be the same each time.
std::vector<std::uint8_t> workshopPngBytes() {
    const std::uint8_t pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::vector<std::uint8_t> bytes;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            const auto* first = static_cast<const std::uint8_t*>(data);
            // Appends, so the result is complete even if the encoder delivers it in pieces.
            out->insert(out->end(), first, first + size);
        },
        &bytes, 2, 2, 3, pixels, 6);
    return bytes;
}

void writeWorkshopPng(const std::string& path) {
    const std::vector<std::uint8_t> bytes = workshopPngBytes();
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The path is stored in a texture and need not exist. Node ids come from a counter, so two calls
// give assets with different ids: compare a loaded asset with the one that was saved, not with a
// second call's.
Asset makeWorkshopAsset(const std::string& pngPath) {
    Asset asset;
    // Removes the material a new asset starts with, so that indices 0, 1 and 2 mean the three
    // added at the end.
    asset.materials.clear();
    asset.copyright = "Workshop fixture";
    asset.displacementReferenceMin = -0.25;
    asset.displacementReferenceMax = 0.75;
    asset.hasSkinnedAnimations = true;

    // Meshes: a quad of two triangles, instanced twice; two triangles on the
    // same positions with a material each; a quad kept as one polygon.
    auto quad = std::make_shared<tsn::DoubleVector>(tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    auto instanced = flatMesh(quad, {0, 1, 2, 0, 2, 3}, "panel");
    instanced->materialIndex = 0;
    instanced->uvSets.push_back(tsn::DoubleVector{0, 0, 1, 0, 1, 1, 0, 1});
    instanced->uvIndexSets.push_back(tsn::UIntVector{0, 1, 2, 0, 2, 3});
    instanced->jointIndices = tsn::UIntVector{0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Four weights for each of the four vertices, matching the joint indices above. Each group
    // sums to 1; the second vertex is split evenly between joints 0 and 1.
    instanced->jointWeights = tsn::DoubleVector{1, 0, 0, 0, 0.5, 0.5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    auto perFace = flatMesh(quad, {0, 1, 3, 1, 2, 3}, "two-tone");
    perFace->materialIndex = 1;
    // One material per triangle: the first uses 1, the second 2.
    perFace->faceMaterials = tsn::UIntVector{1, 2};
    perFace->colors = tsn::DoubleVector{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0.5};
    perFace->quality = tsn::DoubleVector{0.1, 0.2, 0.3, 0.4};
    auto polygon = flatMesh(std::make_shared<tsn::DoubleVector>(
                                tsn::DoubleVector{0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}),
                            {0, 1, 2, 0, 2, 3}, "");
    polygon->materialIndex = 2;
    polygon->nonTriangular = 1;
    // Both triangles carry id 0, which marks them as parts of one polygon.
    polygon->polygonIds = tsn::UIntVector{0, 0};
    asset.meshes = {instanced, perFace, polygon};

    // Node tree: two instances of the panel, the two-tone and the polygon
    // meshes, two light nodes, and two joints under a skinned node.
    asset.root.name = "root";
    Node left = meshNode(0, "left", -2);
    left.skinIndex = 0;
    Node jointA = meshNode(-1, "jointA", 0);
    Node jointB = meshNode(-1, "jointB", 1);
    jointB.transformMode = Instance::MatrixForm;
    // Row 1, column 3 moves the joint by 0.5 along y. The matrix is no longer symmetric, so
    // swapped rows and columns would show.
    jointB.matrix(1, 3) = 0.5;
    // push_back stores a copy, so a node must be finished before it is added to its parent:
    // jointB, then jointA, then left.
    jointA.children.push_back(jointB);
    left.children.push_back(jointA);
    asset.root.children.push_back(left);
    Node right = meshNode(0, "right", 2);
    // Eigen's constructor takes w first. This is a unit quaternion, a turn of 120 degrees about
    // the diagonal (1, 1, 1).
    right.rotation = Eigen::Quaterniond(0.5, 0.5, 0.5, 0.5);
    right.scale = {2, 2, 2};
    asset.root.children.push_back(right);
    asset.root.children.push_back(meshNode(1, "two-tone", 0));
    asset.root.children.push_back(meshNode(2, "polygon", 0));
    Node sun = meshNode(-1, "sun", 0);
    sun.lightIndex = 0;
    Node lamp = meshNode(-1, "lamp", 3);
    lamp.lightIndex = 1;
    asset.root.children.push_back(sun);
    // The sixth child, index 5, where the cache test looks for light 1.
    asset.root.children.push_back(lamp);

    auto skin = std::make_shared<Skin>();
    skin->name = "rig";
    skin->joints = {jointA.id, jointB.id};
    skin->skeleton = jointA.id;
    std::vector<float> matrices(32, 0.0f);
    for (int j = 0; j < 2; ++j) {
        // Steps of 5 walk the diagonal of a 4 x 4 matrix, giving two identities. The last index is
        // 16 + 15 = 31, the end of the 32 floats.
        for (int d = 0; d < 4; ++d) matrices[std::size_t(16 * j + 5 * d)] = 1.0f;
    }
    skin->inverseBindMatrices = floats(BufferData::Mat4, matrices);
    asset.skins = {skin};

    Light sunLight;
    sunLight.name = "sun";
    sunLight.intensity = 3;
    Light lampLight;
    lampLight.type = Light::Spot;
    lampLight.name = "lamp";
    lampLight.color = {1, 0.5, 0.25};
    lampLight.range = 10;
    lampLight.innerConeAngle = 0.1;
    asset.lights = {sunLight, lampLight};

    // Animations: key times shared by two samplers; values that lie on no
    // straight line between their neighbours.
    auto times = floats(BufferData::Scalar, {0, 1, 2});
    Animation slide;
    slide.name = "slide";
    // The middle key is 10, where a straight line from 0 to 30 would have 15, so it cannot be
    // dropped without changing the motion.
    slide.samplers.push_back({"LINEAR", times, floats(BufferData::Vec3, {0, 0, 0, 10, 0, 0, 30, 0, 0})});
    slide.samplers.push_back({"LINEAR", times, floats(BufferData::Vec3, {1, 1, 1, 2, 2, 2, 1, 1, 1})});
    slide.channels.push_back({{right.id, "translation"}, 0});
    slide.channels.push_back({{right.id, "scale"}, 1});
    Animation bend;
    bend.name = "bend";
    // Turns about z of 0, 90 and 180 degrees, stored as x, y, z, w. The quarter turn is reached at
    // 0.25 instead of halfway, so this middle key matters too.
    bend.samplers.push_back({"LINEAR", floats(BufferData::Scalar, {0, 0.25, 1}),
                             floats(BufferData::Vec4, {0, 0, 0, 1, 0, 0, 0.7071068f, 0.7071068f, 0, 0, 1, 0})});
    bend.channels.push_back({{jointB.id, "rotation"}, 0});
    asset.animations = {slide, bend};
    asset.animationNames = {"slide", "bend"};

    // Materials: a decoded RGB8 3 x 2 texture; a PNG file texture; a texture
    // from PNG bytes in memory bound to two slots; a second texture on the
    // decoded image.
    auto decoded = std::make_shared<TextureImage>(3, 2, TextureImage::RGB8, TextureImage::kFormatMask);
    auto* pixels = static_cast<std::uint8_t*>(decoded->imageNoLoad().data);
    // 18 bytes from 5 to 175, all different. The cache test searches the file for this exact run.
    for (int i = 0; i < 18; ++i) pixels[i] = std::uint8_t(10 * i + 5);
    auto decodedTexture = std::make_shared<Texture>(decoded, TextureSampler{9729, 9987, 33071, 10497, "clamp"});
    decodedTexture->name = "decoded";
    auto sameImage = std::make_shared<Texture>(decoded, TextureSampler{});
    sameImage->name = "same image";
    auto fileTexture = std::make_shared<Texture>(pngPath, false);
    fileTexture->name = "file";
    auto memoryImage = std::make_shared<TextureImage>();
    memoryImage->setSource(std::make_shared<std::vector<std::uint8_t>>(workshopPngBytes()), "png", 7);
    auto memoryTexture = std::make_shared<Texture>(memoryImage, TextureSampler{});
    memoryTexture->name = "memory";

    TextureTransform shifted;
    shifted.offset[0] = 0.25;
    shifted.rotation = 0.5;
    shifted.scale[1] = 2;
    auto painted = std::make_shared<Material>();
    painted->name = "painted";
    painted->setTexture(BaseColor, decodedTexture, 0, shifted);
    painted->setNamedTexture("detail", sameImage, 0);
    painted->setValue(BaseColor, {1, 0.5, 0.25, 1});
    painted->setValue(Roughness, {0.3, 0, 0, 0});
    painted->doubleSided = true;
    auto filed = std::make_shared<Material>();
    filed->name = "filed";
    filed->setTexture(BaseColor, fileTexture, 0, TextureTransform{});
    filed->alphaMode = Material::Mask;
    filed->alphaCutoff = 0.25;
    auto shared = std::make_shared<Material>();
    shared->name = "shared slots";
    // One instance object goes into both slots, and the cache test compares the two pointers after
    // loading.
    auto instance = std::make_shared<TextureInstance>(memoryTexture, TextureTransform{}, 0);
    shared->setTextureInstance(Emissive, instance);
    shared->setTextureInstance(Occlusion, instance);
    shared->packedLayout = Material::OcclusionRoughnessMetallic;
    shared->unlit = true;
    // The order gives the indices the meshes use: the panel 0, the two-tone faces 1 and 2, the
    // polygon 2.
    asset.materials = {painted, filed, shared};
    return asset;
}

std::string saveToBytes(const Asset& asset) {
    std::stringbuf buffer;
    saveAssetArchive(asset, buffer);
    return buffer.str();
}

// The depth counts the root, so 1 gives the root alone and 1024 adds 1023 descendants.
Asset makeNodeChainAsset(int depth) {
    Asset asset;
    Node* last = &asset.root;
    for (int level = 1; level < depth; ++level) {
        last->children.emplace_back();
        // The pointer stays valid because each children list gets a single element and never grows
        // again.
        last = &last->children.back();
    }
    return asset;
}

} // namespace tsnx::test
