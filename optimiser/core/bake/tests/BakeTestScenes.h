/*
 * Builds triangle scenes in memory step by step: a mesh goes in first, optional attributes are
 * attached through the index it was given, and an instance places it. A ray caster is then built
 * from both lists as they stand. The mesh records only point at arrays the scene owns, so they are
 * usable only while the scene lives.
 */
#pragma once
// Small scenes for the bake tests: meshes that own their arrays, the core
// mesh lists that view them, and ray casters built from them.
#include "base/HandleLists.h"
#include "raycast/RayCasterEmbree.h"

#include <memory>
#include <vector>

namespace tsn::test {

// Bitangents have no index list of their own: tangentIndices serves both, so the two arrays must
// match entry for entry.
struct OwnedMesh {
    UIntVector indices;
    DoubleVector positions;
    UIntVector uvIndices;
    DoubleVector uvs;
    UIntVector normalIndices;
    DoubleVector normals;
    UIntVector tangentIndices;
    DoubleVector tangents;
    DoubleVector bitangents;
    DoubleVector colours;
};

struct BakeScene {
    // The records keep the addresses of each mesh's vectors, so every mesh sits behind its own
    // pointer: growing this list moves the pointers, not the meshes. Entry i here pairs with
    // record i in meshes, which the setters rely on.
    std::vector<std::unique_ptr<OwnedMesh>> owned;
    MeshRecordList meshes;
    InstanceRecordList instances;

    int addMesh(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
        auto mesh = std::make_unique<OwnedMesh>();
        for (double p : positions) mesh->positions.push_back(p);
        for (std::uint32_t i : indices) mesh->indices.push_back(i);
        MeshRecord record;
        record.positions = &mesh->positions;
        record.indices = &mesh->indices;
        owned.push_back(std::move(mesh));
        meshes.append(record);
        return int(meshes.size() - 1);
    }
    void setUVs(int mesh, const std::vector<double>& uvs, const std::vector<std::uint32_t>& indices) {
        OwnedMesh& m = *owned[std::size_t(mesh)];
        // Values are appended, so a second call for the same mesh would extend its arrays, not
        // replace them.
        for (double v : uvs) m.uvs.push_back(v);
        for (std::uint32_t i : indices) m.uvIndices.push_back(i);
        meshes.at(std::size_t(mesh)).uvSets[0] = {&m.uvIndices, &m.uvs};
    }
    void setNormals(int mesh, const std::vector<double>& normals, const std::vector<std::uint32_t>& indices) {
        OwnedMesh& m = *owned[std::size_t(mesh)];
        for (double v : normals) m.normals.push_back(v);
        for (std::uint32_t i : indices) m.normalIndices.push_back(i);
        meshes.at(std::size_t(mesh)).normals = &m.normals;
        meshes.at(std::size_t(mesh)).normalIndices = &m.normalIndices;
    }
    void setTangents(int mesh, const std::vector<double>& tangents, const std::vector<double>& bitangents,
                     const std::vector<std::uint32_t>& indices) {
        OwnedMesh& m = *owned[std::size_t(mesh)];
        for (double v : tangents) m.tangents.push_back(v);
        for (double v : bitangents) m.bitangents.push_back(v);
        for (std::uint32_t i : indices) m.tangentIndices.push_back(i);
        MeshRecord& record = meshes.at(std::size_t(mesh));
        record.tangents = &m.tangents;
        record.bitangents = &m.bitangents;
        record.tangentIndices = &m.tangentIndices;
    }
    // RGBA vertex colours (data channel 0), one per position.
    void setColours(int mesh, const std::vector<double>& rgba) {
        OwnedMesh& m = *owned[std::size_t(mesh)];
        for (double v : rgba) m.colours.push_back(v);
        meshes.at(std::size_t(mesh)).channels[0] = {&m.colours, 4, 1};
    }
    void addInstance(int mesh, const double* transform = nullptr) {
        InstanceRecord record;
        record.meshIndex = mesh;
        // Without a transform the record keeps the one it was constructed with.
        if (transform) {
            for (int k = 0; k < 16; ++k) record.transform[k] = transform[k];
        }
        instances.append(record);
    }
    int addShown(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices) {
        const int mesh = addMesh(positions, indices);
        addInstance(mesh);
        return mesh;
    }
    std::shared_ptr<RayCasterEmbree> caster() const {
        auto c = std::make_shared<RayCasterEmbree>();
        if (!c->build(meshes, instances).ok()) return nullptr;
        return c;
    }
};

// A large horizontal triangle at height z whose point with the weights
// (0.5, 0.25) is (0, 0, z); counter-clockwise seen from +z (facing up) or
// from -z (facing down).
inline void addPlate(BakeScene& scene, double z, bool up) {
    // The weights are those of the first two corners and the third gets the remaining 0.25: x =
    // 0.5 * -10 + 0.25 * 30 + 0.25 * -10 = 0. Facing down swaps the last two corners, which weigh
    // the same, so the point stays put.
    if (up) {
        scene.addShown({-10, -10, z, 30, -10, z, -10, 30, z}, {0, 1, 2});
    } else {
        scene.addShown({-10, -10, z, -10, 30, z, 30, -10, z}, {0, 1, 2});
    }
}

} // namespace tsn::test
