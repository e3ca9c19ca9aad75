#pragma once
// Box models that the tests of several programs share (the optimiser's
// command tests and the model conversion add-on's reduction fixtures):
// - box: an axis-aligned closed box of 12 triangles with per-face normals
//   and, optionally, face UVs;
// - nestedBoxes: two closed boxes, the second inside the first, as two
//   meshes on their own nodes sharing one material;
// - placeEachMesh: one node under the root for each mesh.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tsnx::test {

inline void placeEachMesh(Asset& asset) {
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        Node node;
        node.meshIndex = std::int32_t(m);
        asset.root.children.push_back(node);
    }
}

// An axis-aligned box of 12 triangles with 24 corners: every face has its
// own normal and its own cell of a 3 x 2 UV grid (inset by a tenth).
inline std::shared_ptr<Mesh> box(const std::array<double, 3>& lo, const std::array<double, 3>& hi, bool withUVs) {
    auto mesh = std::make_shared<Mesh>();
    tsn::DoubleVector uvs;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const double sign = side ? 1.0 : -1.0;
            const std::uint32_t first = std::uint32_t(mesh->positions->size() / 3);
            const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            const int face = 2 * axis + side;
            for (const auto& c : corners) {
                double p[3];
                p[axis] = side ? hi[std::size_t(axis)] : lo[std::size_t(axis)];
                p[u] = c[0] ? hi[std::size_t(u)] : lo[std::size_t(u)];
                p[v] = c[1] ? hi[std::size_t(v)] : lo[std::size_t(v)];
                mesh->positions->append(p, 3);
                double n[3] = {0, 0, 0};
                n[axis] = sign;
                mesh->normals.append(n, 3);
                const double uv[2] = {((face % 3) + 0.1 + 0.8 * c[0]) / 3.0, ((face / 3) + 0.1 + 0.8 * c[1]) / 2.0};
                uvs.append(uv, 2);
            }
            // Counter-clockwise seen from outside: (u, v) is right-handed
            // with the axis, so the lower side turns the other way.
            const std::array<std::uint32_t, 6> order = side ? std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3}
                                                            : std::array<std::uint32_t, 6>{0, 2, 1, 0, 3, 2};
            for (std::uint32_t k : order) mesh->indices.push_back(first + k);
        }
    mesh->normalIndices = mesh->indices;
    if (withUVs) {
        mesh->uvSets.push_back(uvs);
        mesh->uvIndexSets.push_back(mesh->indices);
    }
    return mesh;
}

// Two closed boxes, (0, 0, 0)-(2, 2, 2) and (0.75, 0.75, 0.75)-(1.25, 1.25,
// 1.25), as two meshes sharing one material of the given alpha mode.
inline Asset nestedBoxes(std::int32_t alphaMode) {
    Asset asset;
    asset.meshes.push_back(box({0.0, 0.0, 0.0}, {2.0, 2.0, 2.0}, false));
    asset.meshes.push_back(box({0.75, 0.75, 0.75}, {1.25, 1.25, 1.25}, false));
    auto material = std::make_shared<Material>();
    material->alphaMode = alphaMode;
    const auto index = asset.addMaterial(material);
    for (auto& mesh : asset.meshes) mesh->setMaterial(index);
    placeEachMesh(asset);
    return asset;
}

} // namespace tsnx::test
