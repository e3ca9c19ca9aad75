// Grouping of a mesh's materials and of the asset's meshes by the keys of
// material property handlers, and the tiled-UV test that can keep meshes
// apart.
#include "asset/MeshGrouping.h"
#include "asset/Asset.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <algorithm>

namespace tsnx {
namespace {

MaterialPropertyHandlerList materialHandlersFor(std::uint32_t mode) {
    if (mode == 1) return makeOpacityHandlers();
    if (mode == 2) return makeMaterialHandlers();
    // No handlers means empty key vectors, which are all equal, so every material of a mesh falls
    // into one group.
    return {};
}

MaterialPropertyHandlerList meshHandlersFor(std::uint32_t mode) {
    // These two modes get handlers only when meshes are grouped; for the materials within a mesh,
    // materialHandlersFor gives them none.
    if (mode == 0 || mode == 6) return makeSeparateMeshHandlers();
    return materialHandlersFor(mode);
}

bool verbose() { return getIntSetting(IntSettingId::LoggingInfoLevel)->value > 3; }

} // namespace

std::vector<KeyRecord> makeMaterialKeyRecords(const Mesh& mesh, const std::vector<std::shared_ptr<Material>>& materials,
                                              const MaterialPropertyHandlerList& handlers) {
    std::vector<std::int32_t> used;
    mesh.collectMaterialIndices(used);
    std::vector<KeyRecord> records;
    records.reserve(used.size());
    // A negative index becomes a huge number in the cast and fails the same range test as one
    // beyond the list.
    for (std::int32_t m : used) {
        // An id beyond the list has no material to compare; list
        // maintenance gives such meshes the default material first.
        if (std::size_t(m) >= materials.size()) continue;
        KeyRecord record{std::size_t(m), {}};
        record.keys.reserve(handlers.size());
        // Key i always comes from handler i. makeGroupMaterial and assignGroupMaterials pair them
        // up again by position.
        for (const auto& handler : handlers) record.keys.push_back(handler->getId(materials[std::size_t(m)]));
        records.push_back(std::move(record));
    }
    sortKeyRecords(records);
    return records;
}

void sortKeyRecords(std::vector<KeyRecord>& records) {
    if (records.empty()) return;
    // Comparing only up to the shortest length keeps the sort from reading past the end of a
    // shorter key vector.
    std::size_t c = records[0].keys.size();
    for (const KeyRecord& r : records) c = std::min(c, r.keys.size());
    for (std::size_t k = 0; k < c; ++k) {
        // Stability carries the earlier passes through: (1,2), (2,1), (1,1) become (1,2), (1,1),
        // (2,1) after key 0 and (1,1), (2,1), (1,2) after key 1. With key vectors of one length,
        // equal ones end up next to each other.
        std::stable_sort(records.begin(), records.end(),
                         [k](const KeyRecord& a, const KeyRecord& b) { return a.keys[k] < b.keys[k]; });
    }
}

IndexGroups groupKeyRecords(const std::vector<KeyRecord>& records) {
    IndexGroups groups;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Looks only at the neighbour before, so unsorted records would split a group: keys 5, 7,
        // 5 give three groups, 5, 5, 7 give two.
        if (i == 0 || records[i].keys != records[i - 1].keys) groups.emplace_back();
        groups.back().push_back(records[i].index);
    }
    return groups;
}

std::shared_ptr<Material> makeGroupMaterial(const std::vector<std::size_t>& keys,
                                            const MaterialPropertyHandlerList& handlers) {
    auto material = std::make_shared<Material>();
    bool applied = false;
    for (std::size_t i = 0; i < handlers.size() && i < keys.size(); ++i) {
        if (handlers[i]->applyKey(keys[i], material)) applied = true;
    }
    return applied ? material : nullptr;
}

// Takes the records by value because it rewrites and reorders them, while the caller's records
// keep the keys they were grouped by.
void assignGroupMaterials(std::vector<KeyRecord> records, const MaterialPropertyHandlerList& handlers,
                          std::map<std::size_t, std::shared_ptr<Material>>& out) {
    if (records.empty()) return;
    for (KeyRecord& record : records) {
        // Cuts off keys beyond the handlers, such as the tiled flag groupMeshes adds. Groups that
        // differ only in that flag therefore share one material.
        record.keys.resize(handlers.size(), 0);
        for (std::size_t i = 0; i < handlers.size(); ++i) record.keys[i] = handlers[i]->mapId(record.keys[i]);
    }
    // mapId can change the keys and so their order. The run detection below needs equal vectors
    // side by side again.
    sortKeyRecords(records);
    std::vector<std::size_t> runKeys = records[0].keys;
    std::shared_ptr<Material> current = makeGroupMaterial(runKeys, handlers);
    for (const KeyRecord& record : records) {
        if (record.keys != runKeys) {
            runKeys = record.keys;
            current = makeGroupMaterial(runKeys, handlers);
        }
        // With no material for the run, an entry already in out for this index stays as it was.
        if (current) out[record.index] = current;
    }
}

IndexGroups Asset::groupMeshMaterials(const Mesh& mesh, std::uint32_t mode) const {
    // One empty group, without a look at the materials. splitMeshesByMaterialGroups leaves a mesh
    // with fewer than two groups whole.
    if (mode == 0) return IndexGroups(1);
    const MaterialPropertyHandlerList handlers = materialHandlersFor(mode);
    const std::vector<KeyRecord> records = makeMaterialKeyRecords(mesh, materials, handlers);
    IndexGroups groups = records.empty() ? IndexGroups{} : groupKeyRecords(records);
    if (verbose()) {
        std::ostream& out = logInfo(4);
        out << "Grouping mesh '" << mesh.name << "'" << std::endl;
        for (const auto& group : groups) {
            out << "[";
            for (std::size_t m : group) out << materials[m]->name << " ";
            out << "]" << std::endl;
        }
    }
    return groups;
}

IndexGroups Asset::groupMeshes(std::uint32_t mode, bool tiledUVs) {
    std::unordered_set<std::int32_t> referenced;
    root.meshIndexSet(referenced);
    std::vector<std::size_t> used;
    for (std::int32_t m : referenced) {
        if (std::size_t(m) < meshes.size()) used.push_back(std::size_t(m));
    }
    // The set has no fixed order. Sorting makes the result repeatable, and the stable key sort
    // then keeps mesh indices ascending within a group.
    std::sort(used.begin(), used.end());
    if (used.empty()) return {};
    // These modes put every used mesh into a single group, whatever its materials.
    if (mode == 3 || mode == 4) return IndexGroups{used};

    const MaterialPropertyHandlerList handlers = meshHandlersFor(mode);
    std::vector<bool> tiled;
    if (tiledUVs) markTiledUVMeshes(tiled, false);
    std::vector<KeyRecord> meshRecords;
    std::vector<std::size_t> alone;
    for (std::size_t l : used) {
        const Mesh& mesh = *meshes[l];
        // A mesh without corners appears in no group.
        if (mesh.indices.empty()) continue;
        const std::vector<KeyRecord> records = makeMaterialKeyRecords(mesh, materials, handlers);
        // A mesh without a material index reads as using the default material.
        const std::size_t groupCount = records.empty() ? 1 : groupKeyRecords(records).size();
        // One key vector cannot stand for a mesh whose own materials differ. It becomes a group by
        // itself, after the keyed groups, and gets no entry in groupMaterials here.
        if (groupCount >= 2) {
            alone.push_back(l);
            continue;
        }
        // At this point all records of the mesh have equal keys, so the first one speaks for all
        // of them.
        KeyRecord record{l, records.empty() ? std::vector<std::size_t>{} : records[0].keys};
        if (records.empty()) {
            const std::shared_ptr<Material> fallback = materials[std::size_t(getDefaultMaterialIndex())];
            for (const auto& handler : handlers) record.keys.push_back(handler->getId(fallback));
        }
        // As the last key it weighs most in the sort: groups of untiled meshes (0) come before
        // groups of tiled ones (1), and the two never mix.
        if (tiledUVs) record.keys.push_back(l < tiled.size() && tiled[l] ? 1 : 0);
        meshRecords.push_back(std::move(record));
    }
    IndexGroups groups;
    if (!meshRecords.empty()) {
        sortKeyRecords(meshRecords);
        groups = groupKeyRecords(meshRecords);
        // Fills groupMaterials by mesh index, so every mesh of a group finds the same shared
        // material.
        assignGroupMaterials(meshRecords, handlers, groupMaterials);
    }
    for (std::size_t l : alone) groups.push_back({l});
    if (verbose()) {
        std::ostream& out = logInfo(4);
        out << "Grouping meshes:" << std::endl;
        for (const auto& group : groups) {
            out << "[";
            for (std::size_t m : group) {
                if (meshes[m]->name.empty()) {
                    out << "mesh_" << m << " ";
                } else {
                    out << meshes[m]->name << " ";
                }
            }
            out << "]" << std::endl;
        }
    }
    return groups;
}

bool Asset::markTiledUVMeshes(std::vector<bool>& bits, bool forDecimation) const {
    if (forDecimation && getBoolSetting(BoolSettingId::DecimationPreserveUVs)->value) {
        bits.assign(meshes.size(), false);
        // Here a single UV set is enough to mark a mesh; its extent is not measured.
        for (std::size_t i = 0; i < meshes.size(); ++i) bits[i] = meshes[i]->numUVSets() > 0;
        return true;
    }
    // Only entries added by the resize become false. If the setting below is off, bits the caller
    // already had stay unchanged.
    bits.resize(meshes.size(), false);
    if (!getBoolSetting(BoolSettingId::DecimationPreserveTiledUVs)->value) return false;
    const double threshold = getDoubleSetting(DoubleSettingId::DecimationTiledUVThreshold)->value;
    bool any = false;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        bits[i] = hasTiledUVs(i, threshold);
        any = any || bits[i];
    }
    return any;
}

bool Asset::hasTiledUVs(std::size_t m, double threshold) const {
    if (m >= meshes.size()) return false;
    const Mesh& mesh = *meshes[m];
    std::vector<std::int32_t> used;
    mesh.collectMaterialIndices(used);
    // The loops below index materials directly, so ids outside the list have to go first.
    used.erase(std::remove_if(used.begin(), used.end(),
                              [&](std::int32_t i) { return i < 0 || std::size_t(i) >= materials.size(); }),
               used.end());
    const bool several = used.size() > 1;
    for (std::size_t k = 0; k < mesh.numUVSets(); ++k) {
        bool examined = false;
        for (std::int32_t i : used) {
            for (const auto& [slot, instance] : materials[std::size_t(i)]->textures) {
                if (!instance || instance->texCoordSet() != std::int32_t(k)) continue;
                // Set before the scale test, so a UV set read only by textures with a zero scale
                // is not measured again with unit scale below.
                examined = true;
                const double* s = instance->transform.scale;
                if (s[0] == 0 || s[1] == 0) continue;
                // A mirrored texture repeats as often as an unmirrored one, so a scale of -2
                // counts as 2.
                const double scale[2] = {std::fabs(s[0]), std::fabs(s[1])};
                // The material index is passed on only if the mesh uses several materials;
                // otherwise -1 is passed, as in the unscaled test below.
                if (mesh.uvSetExtentExceeds(std::int32_t(k), scale, several ? i : -1, threshold)) return true;
            }
        }
        const double unit[2] = {1, 1};
        // UV sets that no texture of the used materials reads are measured as they are, with scale
        // 1.
        if (!examined && mesh.uvSetExtentExceeds(std::int32_t(k), unit, -1, threshold)) return true;
    }
    return false;
}

} // namespace tsnx
