#pragma once
// Steps both compactions run on their assets before and during decimation:
// the split mode with flattening, flat textures replaced by material values,
// small-feature removal driven by a setting, the mesh clean-up compaction
// needs, and a decimation run recorded in the metrics tree.
#include "base/Metrics.h"
#include "base/Status.h"
#include "material/Material.h"
#include "operations/DecimationOperation.h"

#include <map>
#include <vector>

namespace tsnx {

class Asset;
class ProgressListener;
class TextureImage;

// Flat colours found in one pass, by image.
using FlatColorCache = std::map<const TextureImage*, Material::Value>;

// Splits multi-material meshes as compact:splitMode asks ("none",
// "byopacity", "bymaterial", "auto"; letter case ignored), then flattens
// with flattening:mode. Returns the flattening's failure.
tsn::Status applySplitMode(Asset& asset);

// Replaces the textures of one colour (within the compact:*FlatTexThreshold
// tolerances) of the used materials by material values; flat normal maps
// are removed without a value.
void removeFlatTextures(Asset& asset);
void replaceFlatTexture(Material& material, const TextureImage& image, int slot, FlatColorCache& cache);

// Runs small-feature removal with compact:removeSmallFeatures when it is
// set; cleaned tells whether the mesh clean-up ran first.
void removeSmallFeaturesBySetting(Asset& asset, bool& cleaned, tsn::Metrics* metrics, ProgressListener* listener);

// Every mesh cleaned for compaction: normals and UVs dropped where the UVs
// are not kept, then welded, degenerate triangles and unused vertices removed.
void cleanupMeshesForCompact(Asset& asset);

// The UVs-kept bit of every mesh (every mesh with UVs under
// decimation:preserveUVs, else the tiled ones under preserveTiledUVs).
std::vector<bool> keptUVMeshes(const Asset& asset);

// decimateAsset with a "decimate" child node holding its time, also on failure.
// A session carries the decimator's run from one call to the next (decimateAsset).
tsn::Status decimateWithMetrics(Asset& asset, const DecimationTarget& target, DecimationResult& result,
                                tsn::Metrics* metrics, ProgressListener* listener,
                                tsn::DecimationSession* session = nullptr);

// Position values / 3 summed over the meshes, and triangle indices / 3.
double assetVertexCount(const Asset& asset);
double assetFaceCount(const Asset& asset);

} // namespace tsnx
