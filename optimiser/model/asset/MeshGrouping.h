#pragma once
// Key records for grouping materials and meshes: each record carries an
// index (a material or a mesh) and the ids its material gets from a list of
// property handlers; records with equal key vectors form one group.
#include "asset/MaterialPropertyHandlers.h"
#include "mesh/Mesh.h"

#include <cstddef>
#include <map>
#include <vector>

namespace tsnx {

struct KeyRecord {
    std::size_t index = 0;
    std::vector<std::size_t> keys;
};

using IndexGroups = std::vector<std::vector<std::size_t>>;

// One record per material index of the mesh that names a material, sorted.
std::vector<KeyRecord> makeMaterialKeyRecords(const Mesh& mesh, const std::vector<std::shared_ptr<Material>>& materials,
                                              const MaterialPropertyHandlerList& handlers);
// Stable sorts by key 0, then key 1, ... over the shortest key length: the
// last key decides first, ties keep their order.
void sortKeyRecords(std::vector<KeyRecord>& records);
// Runs of equal key vectors of sorted records; at least one record.
IndexGroups groupKeyRecords(const std::vector<KeyRecord>& records);
// A new material with every handler's key applied; null when none applied.
std::shared_ptr<Material> makeGroupMaterial(const std::vector<std::size_t>& keys,
                                            const MaterialPropertyHandlerList& handlers);
// Gives every run of equal mapped keys one shared group material.
void assignGroupMaterials(std::vector<KeyRecord> records, const MaterialPropertyHandlerList& handlers,
                          std::map<std::size_t, std::shared_ptr<Material>>& out);

} // namespace tsnx
