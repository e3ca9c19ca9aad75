#pragma once
// Which texture atlases a compaction makes and which meshes go into each:
// a common atlas, an alpha atlas for translucent meshes, a normal and
// occlusion group, or one atlas per textured material, as
// compact:atlasingMode asks. Meshes are named by their position in the
// output asset, which holds the input's meshes in the same order.
#include "operations/AtlasGroup.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tsnx {

class Asset;

using MeshList = std::vector<std::uint64_t>;

// Appends the meshes to bake and to unwrap to the common lists, or to the
// alpha lists (given together or not at all) for translucent meshes. The
// first pass skips the meshes with a skip bit and those that are neither
// regrouped, coloured nor textured.
void classifyMeshesForAtlases(Asset& input, const Asset& output, MeshList& unwrap, MeshList* alphaUnwrap,
                              MeshList& bake, MeshList* alphaBake, const std::vector<bool>& skip, bool forceBake,
                              bool secondPass);

// The classification without alpha lists, as two ordered sets.
void collectAtlasMeshSets(Asset& input, const Asset& output, std::set<std::uint64_t>& unwrap,
                          std::set<std::uint64_t>& bake, const std::vector<bool>& skip, bool forceBake,
                          bool secondPass);

// Appends the groups of the atlasing mode (compared exactly; an unknown text
// acts as "single") to groups.
void buildAtlasGroups(Asset& input, const Asset& output, const std::string& mode, bool generateNormal,
                      bool ambientOcclusion, bool forceBake, const std::vector<bool>& skip,
                      std::vector<AtlasGroup>& groups);

std::uint64_t countVertices(const Asset& asset, const MeshList& meshes);
std::uint64_t countTriangles(const Asset& asset, const MeshList& meshes);

} // namespace tsnx
