/*
 * Builds a small in-memory asset from literal values, simple formulas and shared test helpers,
 * then returns it by value. Meshes, materials, skins and lights are referred to by list position,
 * so push order matters: the grid has to be mesh 0 and the quad mesh 1. Skin joints and the
 * animation target use node ids instead, which are read only after the node tree is stored in the
 * asset.
 */
#pragma once
// A fixed scene that exercises every attribute the glTF writer knows.
#include "asset/Asset.h"
#include "gltf/tests/GltfTestAssets.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tsnx::test {

// A 5 x 4 vertex grid whose attributes are indexed apart from the positions:
// one normal per triangle pair, UVs with a seam down the middle column, a
// second UV set, tangent frames, colours, skin weights, and two materials in
// runs of faces; a textured quad beside it; a skin, an animation and a light.
inline Asset fixedScene() {
    Asset asset;
    auto grid = std::make_shared<Mesh>();
    grid->name = "grid";
    constexpr std::uint32_t w = 5, h = 4;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const double p[3] = {x * 0.5, y * 0.25 + x * 0.01, (x * y % 3) * 0.1};
            grid->positions->append(p, 3);
            const double c[4] = {x / 4.0, y / 3.0, 0.5, 1};
            grid->colors.append(c, 4);
            grid->jointIndices.append(std::vector<std::uint32_t>{0, 1, 0, 0}.data(), 4);
            // Weights slide from joint 0 to joint 1 across a row and sum to 1: x = 1 gives 0.75
            // and 0.25. The last two slots have zero weight.
            const double weight[4] = {1 - x / 4.0, x / 4.0, 0, 0};
            grid->jointWeights.append(weight, 4);
        }
    // UV vertices: one per grid vertex, plus a second copy of the middle column.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w + 1; ++x) {
            // Six columns give u = 0, 0.25, 0.5, 0.5, 0.75, 1, so columns 2 and 3 coincide in
            // value but keep separate indices.
            const double uv[2] = {(x < 3 ? x : x - 1) / 4.0, y / 3.0};
            grid->getOrCreateUVSet(0).append(uv, 2);
            const double uv1[2] = {uv[1], uv[0] * 0.5};
            grid->getOrCreateUVSet(1).append(uv1, 2);
        }
    // Maps a grid vertex to its UV vertex. Only column 2 depends on the side: in row 0 it is UV
    // vertex 2 for faces left of the seam and 3 for those right of it.
    const auto uvVertex = [&](std::uint32_t x, std::uint32_t y, bool rightOfSeam) {
        return y * (w + 1) + (x < 2 || (x == 2 && !rightOfSeam) ? x : x + 1);
    };
    std::uint32_t face = 0;
    for (std::uint32_t y = 0; y + 1 < h; ++y)
        for (std::uint32_t x = 0; x + 1 < w; ++x, ++face) {
            // The cell at x = 2, y = 0 has position corners 2, 3, 7, 8 but UV corners 3, 4, 9, 10,
            // so the two index streams can't be swapped.
            const std::uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            grid->indices.append(std::vector<std::uint32_t>{a, b, d, a, d, c}.data(), 6);
            const bool right = x >= 2;
            const std::uint32_t ua = uvVertex(x, y, right), ub = uvVertex(x + 1, y, right), uc = uvVertex(x, y + 1, right),
                                ud = uvVertex(x + 1, y + 1, right);
            for (std::size_t set = 0; set < 2; ++set)
                grid->getOrCreateUVIndices(set).append(std::vector<std::uint32_t>{ua, ub, ud, ua, ud, uc}.data(), 6);
            // The dot product of n and t is 0.1x - 0.1x = 0, so the tangent stays perpendicular to
            // the normal in every cell.
            const double n[3] = {0.1 * x, -0.05 * y, 1}, t[3] = {1, 0, -0.1 * x};
            const double nLength = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1), tLength = std::sqrt(1 + t[2] * t[2]);
            const double unitN[3] = {n[0] / nLength, n[1] / nLength, 1 / nLength};
            // Every third cell flips the bitangent, giving the tangent frames mixed handedness.
            const double unitT[3] = {1 / tLength, 0, t[2] / tLength}, bt[3] = {0, face % 3 == 0 ? -1.0 : 1.0, 0};
            grid->normals.append(unitN, 3);
            grid->tangents.append(unitT, 3);
            grid->bitangents.append(bt, 3);
            // One normal was just appended for this cell, so its index equals face; all six
            // corners share it.
            grid->normalIndices.append(std::vector<std::uint32_t>(6, face).data(), 6);
            grid->tangentIndices.append(std::vector<std::uint32_t>(6, face).data(), 6);
            // One entry per triangle: cells 0-4 use material 0, 5-9 material 1, and 10-11 material
            // 0 again, so material 0 covers two separate runs.
            grid->faceMaterials.append(std::vector<std::uint32_t>(2, face / 5 % 2).data(), 2);
        }
    asset.meshes.push_back(grid);

    auto quad = test::quadMesh();
    quad->materialIndex = 1;
    asset.meshes.push_back(quad);

    auto image = test::pngSourcedImage();
    // Relies on a new Asset already holding a material; the one pushed below must land at index 1,
    // which the quad and the grid's faces use.
    asset.materials[0]->name = "painted";
    asset.materials[0]->setTexture(BaseColor, std::make_shared<Texture>(image, TextureSampler{}), 0, TextureTransform{});
    auto second = std::make_shared<Material>();
    second->name = "plain";
    second->setValue(Diffuse, {0.2, 0.4, 0.6, 1});
    asset.materials.push_back(second);

    Node gridNode;
    gridNode.name = "gridNode";
    gridNode.meshIndex = 0;
    gridNode.skinIndex = 0;
    gridNode.transformMode = Instance::TrsForm;
    gridNode.translation = Eigen::Vector3d(1, 2, 3);
    Node joint0, joint1;
    joint0.name = "joint0";
    joint1.name = "joint1";
    joint1.transformMode = Instance::TrsForm;
    joint1.translation = Eigen::Vector3d(2, 0, 0);
    gridNode.children = {joint0, joint1};
    Node quadNode;
    quadNode.name = "quadNode";
    quadNode.meshIndex = 1;
    quadNode.lightIndex = 0;
    asset.root.children = {gridNode, quadNode};
    asset.lights.push_back(Light{});
    asset.lights[0].type = Light::Point;

    auto skin = std::make_shared<Skin>();
    // Joint order must match the grid's joint indices and the matrices below.
    skin->joints = {asset.root.children[0].children[0].id, asset.root.children[0].children[1].id};
    // The -2 cancels joint1's offset of 2 from gridNode.
    const float matrices[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1};
    skin->inverseBindMatrices = makeBufferData(BufferData::Mat4, 5126, 2, matrices);
    asset.skins.push_back(skin);
    // Three keys of three floats each; the first equals joint1's rest translation, so the motion
    // starts from the rest pose.
    const float times[3] = {0, 0.5f, 1}, moves[9] = {2, 0, 0, 2, 1, 0, 2, 0, 1};
    Animation animation;
    animation.name = "sway";
    Animation::Sampler sampler;
    sampler.input = makeBufferData(BufferData::Scalar, 5126, 3, times);
    sampler.output = makeBufferData(BufferData::Vec3, 5126, 3, moves);
    animation.samplers = {sampler};
    Animation::Channel channel;
    channel.target.node = asset.root.children[0].children[1].id;
    channel.target.path = "translation";
    animation.channels = {channel};
    asset.animations.push_back(animation);
    return asset;
}

} // namespace tsnx::test
