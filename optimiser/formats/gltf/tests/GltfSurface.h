#pragma once
// The surface of an imported asset in world space, for comparing a model
// with a quantized or compressed copy of it: every triangle of every mesh
// instance with its corners' positions, normals and texture coordinates.
#include "asset/Asset.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace tsnx::test {

struct Corner {
    Eigen::Vector3d position;
    Eigen::Vector3d normal;
    Eigen::Vector2d uv; // in glTF's texture space, texture transform applied
    bool hasUV = false;
};
using Triangle = std::array<Corner, 3>;

// The triangles of every mesh instance in world space: normals by the
// inverse transpose, UVs of textured materials through the base colour
// texture's transform.
class WorldTriangles {
public:
    explicit WorldTriangles(const Asset& asset) : asset_(asset) { walk(asset.root, Eigen::Matrix4d::Identity()); }
    std::vector<Triangle> triangles;
    double diagonal() const { return (high_ - low_).norm(); }

private:
    void walk(const Node& node, const Eigen::Matrix4d& parent) {
        const Eigen::Matrix4d world = parent * node.getLocalTransform();
        if (node.meshIndex >= 0) add(*asset_.meshes.at(std::size_t(node.meshIndex)), world);
        for (const Node& child : node.children) walk(child, world);
    }

    void add(const Mesh& mesh, const Eigen::Matrix4d& world) {
        const Eigen::Matrix3d normalMatrix = world.topLeftCorner<3, 3>().inverse().transpose();
        const tsn::DoubleVector* uvs = mesh.getUVSet(0);
        for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t) {
            const std::int32_t m = mesh.faceMaterials.size() ? std::int32_t(mesh.faceMaterials[t]) : mesh.materialIndex;
            Material::InstancePtr texture;
            if (m >= 0 && std::size_t(m) < asset_.materials.size()) texture = asset_.materials[std::size_t(m)]->getTextureInstance(BaseColor);
            Triangle triangle;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t k = t * 3 + c;
                Corner& corner = triangle[c];
                const double* p = mesh.positions->data() + 3 * std::size_t(mesh.indices[k]);
                corner.position = (world * Eigen::Vector4d(p[0], p[1], p[2], 1)).head<3>();
                low_ = low_.cwiseMin(corner.position);
                high_ = high_.cwiseMax(corner.position);
                if (mesh.normals.size()) {
                    const double* n = mesh.normals.data() + 3 * std::size_t(mesh.normalIndices[k]);
                    corner.normal = (normalMatrix * Eigen::Vector3d(n[0], n[1], n[2])).normalized();
                }
                if (texture && uvs && mesh.getUVIndices(0)) {
                    const double* uv = uvs->data() + 2 * std::size_t((*mesh.getUVIndices(0))[k]);
                    // KHR_texture_transform: offset + rotation x scale x uv,
                    // on (u, v) with v = 1 - what the mesh stores.
                    const TextureTransform& tt = texture->transform;
                    const double su = tt.scale[0] * uv[0], sv = tt.scale[1] * (1.0 - uv[1]);
                    const double cs = std::cos(tt.rotation), sn = std::sin(tt.rotation);
                    corner.uv = {tt.offset[0] + cs * su + sn * sv, tt.offset[1] - sn * su + cs * sv};
                    corner.hasUV = true;
                }
            }
            triangles.push_back(triangle);
        }
    }

    const Asset& asset_;
    Eigen::Vector3d low_ = Eigen::Vector3d::Constant(1e300), high_ = Eigen::Vector3d::Constant(-1e300);
};

struct Tolerances {
    double position, normal, uv;
};

inline bool sameCorner(const Corner& a, const Corner& b, const Tolerances& tol) {
    if ((a.position - b.position).norm() > tol.position) return false;
    if ((a.normal - b.normal).norm() > tol.normal) return false;
    return !(a.hasUV && b.hasUV) || (a.uv - b.uv).norm() <= tol.uv;
}

inline bool sameTriangle(const Triangle& a, const Triangle& b, const Tolerances& tol) {
    for (int r = 0; r < 3; ++r)
        if (sameCorner(a[0], b[std::size_t(r)], tol) && sameCorner(a[1], b[std::size_t((r + 1) % 3)], tol) &&
            sameCorner(a[2], b[std::size_t((r + 2) % 3)], tol))
            return true;
    return false;
}

// Every triangle of one has a counterpart in the other, both ways, with the
// same number of triangles.
inline void expectSameSurface(const WorldTriangles& expected, const WorldTriangles& actual, const Tolerances& tol,
                       const std::string& what) {
    ASSERT_EQ(actual.triangles.size(), expected.triangles.size()) << what;
    std::size_t unmatched = 0;
    for (const auto* pair : {&expected, &actual}) {
        const auto& from = pair->triangles;
        const auto& to = pair == &expected ? actual.triangles : expected.triangles;
        for (const Triangle& t : from)
            if (std::none_of(to.begin(), to.end(), [&](const Triangle& u) { return sameTriangle(t, u, tol); })) ++unmatched;
    }
    EXPECT_EQ(unmatched, 0u) << what;
}

// The tolerances for a copy quantized with the given bits: a quantization
// step of the scene (gltfpack and glTF-Transform quantize over a mesh's or
// the scene's box), of a unit vector component (octahedral encodings spend
// about two of them) and of the unit UV square.
inline Tolerances quantizationTolerances(const WorldTriangles& source, int positionBits, int normalBits, int uvBits) {
    return {source.diagonal() / double((1 << positionBits) - 1), 4.0 / double((1 << (normalBits - 1)) - 1),
            2.0 / double((1 << uvBits) - 1)};
}

} // namespace tsnx::test
