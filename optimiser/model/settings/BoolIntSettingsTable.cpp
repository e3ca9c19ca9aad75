// The bool and integer settings, the string keys and the documentation groups.

#include "settings/Settings.h"
#include "settings/SettingsTables.h"

namespace tsnx {

// The single source for the bool settings: buildBoolSettingMap() takes the key and id from these
// rows, and createBoolSettings() takes the id and the remaining columns. Because both read the
// same table, a key found in the map leads to the slot that holds its setting.
const std::vector<BoolSettingRow>& boolSettingRows() {
  // The columns are id, key, description, default and hidden. The last two are both bools, so
  // swapping them still compiles. Ids are written out because they are not row positions: 37 is
  // not used, so the row at position 37 has id 38. A new row needs an id and a key that no other
  // row has, and an id below kBoolSettingSlots.
  static const std::vector<BoolSettingRow> rows = {
      {0, "ao:enabled", "turns AO (Ambient Occlusion) generation on/off", false, false},
      {1, "ao:replaceMissingAlbedo", "turns replacement of missing base color by AO map on/off", false, false},
      {2, "rendering:showBackFaces", "renders back faces of triangles in rendered images", false, false},
      {3, "rendering:enableDropShadow", "adds a drop shadow below the asset in rendered images", true, false},
      {4, "export:preferBinaryFormat", "prefers the binary variant of an export format when there is one (e.g. .glb)", true, false},
      {5, "export:excludeTangents", "prevents export of tangent data, expects render client to compute them in MikkTSpace", false, false},
      {6, "export:convertToMetalRough", "if true, materials are always converted from spec/gloss to rough/metal", false, false},
      {7, "export:writeInfo", "turns writing of additional JSON info file on/off", false, true},
      {8, "import:discardUnusedUVs", "if true, discards unused UV sets (if possible)", false, false},
      {9, "import:rotateZUp", "rotates imported assets from a Z-up to a Y-up coordinate system", false, false},
      {10, "import:recomputeNormals", "if true, discards the original normals and recomputes them", false, false},
      {11, "import:discardAnimations", "if true, discards animations of imported assets", false, false},
      {12, "unwrapping:cutOverlappingPieces", "turns removal of UV self-overlaps through cutting on/off", true, false},
      {13, "decimation:collapseUnconnectedVertices", "switches collapsing of nearby, unconnected vertices on/off", true, false},
      {14, "decimation:preserveTopology", "prevents decimation from changing the topology of the meshes", true, false},
      {15, "decimation:preserveUVs", "preserves the existing texture coordinates during decimation", false, false},
      {16, "decimation:preserveTiledUVs", "preserves repeating texture coordinates during decimation", false, false},
      {17, "decimation:preserveMaterialBorders", "preserves borders between different materials during decimation", false, false},
      {18, "decimation:preserveCommonMeshBorders", "preserves borders (vertices) common between meshes", true, false},
      {19, "decimation:preserveNormals", "preserves the existing normals during decimation", false, false},
      {20, "compact:addUVsToTiledMeshes", "compact unwraps meshes that have tiled UVs and adds additional non-tiling UV layer", false, true},
      {21, "compact:removeInvisibleGeometry", "remove invisible triangles after decimation, but before unwrapping", false, false},
      {22, "baking:tangentSpaceNormals", "switches between tangent-/object-space normal maps", true, false},
      {23, "baking:generateDisplacement", "enables/disables the generation of displacement maps", false, false},
      {24, "baking:generateNormal", "enables/disables the generation of normal maps when the input has no normal maps", true, false},
      {25, "baking:forceNormalRebaking", "rebakes normal maps when preserving UVs, even if UV overlaps are detected", false, false},
      {26, "baking:fixedAtlasResolution", "if false, each texture's pixel budget is divided by all atlases", false, false},
      {27, "export:displacementToNormalMapAlpha", "bakes displacement values into the normal map's alpha channel", false, false},
      {28, "export:forceSeparateOcclusionMap", "export a occlusion as a separate map instead of including it in the ORM", false, true},
      {29, "export:forceDoubleSidedMaterials", "exports all materials as double-sided", false, false},
      {30, "export:unlitMaterials", "enables that all materials are specified as unlit, for .gltf/.glb export", false, false},
      {31, "export:centerModel", "centers the model around the coordinate origin before export", false, false},
      {32, "export:optimizeFaceOrder", "optimizes the order of triangles to improve rendering performance", true, true},
      {33, "decimation:recomputeNormals", "switches computation of new normals after decimation on or off", true, false},
      {34, "remeshing:quadDominant", "switches remeshing from creating quad meshes to quad dominant meshes", false, false},
      {35, "visibility:perMesh", "switches visibility computation between per mesh and global", false, true},
      {36, "info:analyzeAsset", "creates extra info when writing asset infos", false, true},
      {38, "general:dataConsistencyChecks", "enables extra model data consistency checks", false, true},
  };
  // The table is a function-local static, built on the first call, so it is ready even when
  // another static initialiser asks for it. The reference stays valid until the statics are
  // destroyed at exit, and callers can loop over the rows without a copy.
  return rows;
}

// Works like the bool table and feeds buildIntSettingMap() and createIntSettings(). Its ids are
// counted separately: id 0 is "export:preferredUVChannel" here but "ao:enabled" among the bools,
// so an id has a meaning only together with its type.
const std::vector<IntSettingRow>& intSettingRows() {
  // After the description come default, minimum, maximum, range text and hidden. Default, minimum
  // and maximum are plain numbers side by side, so their order matters and a mix-up compiles; each
  // default here lies within its limits. kIntInf stands where a row sets no particular maximum.
  // "baking:sampleCount" is the one row with a range text, since its limits 1 and 16 alone would
  // also admit a value such as 5. Id 58 is not used, so 57 is followed by 59.
  static const std::vector<IntSettingRow> rows = {
      {0, "export:preferredUVChannel", "if an export format does not support multiple UV channels, pick the one set here", 0, 0, kIntInf, "", false},
      {1, "export:mipmapCount", "number of mipmap levels generated on export (only supported for KTX2 files)", 2, 1, kIntInf, "", false},
      {2, "export:ktxQuality", "compression quality for KTX (0 = lowest quality but max compression, 255 = max quality)", 128, 0, 255, "", false},
      {3, "export:ktxCompressionSpeed", "compression speed for KTX (0 = fast, 5 = slow but higher quality)", 2, 0, 5, "", false},
      {4, "export:jpgQuality", "quality (in percent) of images exported as JPG", 90, 1, 100, "", false},
      {5, "export:jpgQualityNormals", "quality (in percent) of images with normal data exported as JPG", 95, 1, 100, "", false},
      {6, "export:maxNormalMapResolution", "maximum resolution for exported normal maps", 16384, 1, 16384, "", false},
      {7, "export:maxBaseColorMapResolution", "maximum resolution for exported base color and diffuse maps", 16384, 1, 16384, "", false},
      {8, "export:maxEmissiveMapResolution", "maximum resolution for exported emissive maps", 16384, 1, 16384, "", false},
      {9, "export:maxMetallicMapResolution", "maximum resolution for exported metallic maps", 16384, 1, 16384, "", false},
      {10, "export:maxRoughnessMapResolution", "maximum resolution for exported roughness, specular and glossiness maps", 16384, 1, 16384, "", false},
      {11, "export:maxOcclusionMapResolution", "maximum resolution for exported AO maps", 16384, 1, 16384, "", false},
      {12, "export:maxDisplacementMapResolution", "maximum resolution for exported displacement maps", 16384, 1, 16384, "", false},
      {13, "export:maxClearcoatMapResolution", "maximum resolution for exported clearcoat maps", 16384, 1, 16384, "", false},
      {14, "export:maxClearcoatRoughnessMapResolution", "maximum resolution for exported clearcoat roughness maps", 16384, 1, 16384, "", false},
      {15, "export:maxClearcoatNormalMapResolution", "maximum resolution for exported clearcoat normal maps", 16384, 1, 16384, "", false},
      {16, "export:maxTransmissionMapResolution", "maximum resolution for exported transmission maps", 16384, 1, 16384, "", false},
      {17, "export:maxSheenColorMapResolution", "maximum resolution for exported sheen color maps", 16384, 1, 16384, "", false},
      {18, "export:maxSheenRoughnessMapResolution", "maximum resolution for exported sheen roughness maps", 16384, 1, 16384, "", false},
      {19, "export:maxSpecularMapResolution", "maximum resolution for exported specular maps", 16384, 1, 16384, "", false},
      {20, "export:maxThicknessMapResolution", "maximum resolution for exported thickness maps", 16384, 1, 16384, "", false},
      {21, "export:maxGenericMapResolution", "maximum resolution for exported generic maps", 16384, 1, 16384, "", false},
      {22, "compact:baseColorFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {23, "compact:normalsFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {24, "compact:metallicFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {25, "compact:roughnessFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {26, "compact:emissiveFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {27, "compact:occlusionFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {28, "compact:displacementFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {29, "compact:specularFlatTexThreshold", "per channel threshold", 0, 0, 255, "", true},
      {30, "rendering:imageWidth", "width (in pixels) of rendered images", 1024, 1, 16384, "", false},
      {31, "rendering:imageHeight", "height (in pixels) of rendered images", 1024, 1, 16384, "", false},
      {32, "ao:vertexSamples", "number of samples per vertex for AO generation", 100, 1, 1024, "", false},
      {33, "ao:textureSamples", "number of samples per texel for AO map generation", 32, 0, 64, "", false},
      {34, "logging:infoLevel", "logging verbosity (0 = quiet, 4 = debug)", 3, 0, 4, "", false},
      {35, "baking:normalMapResolution", "resolution for baked normal maps", 2048, 1, 16384, "", false},
      {36, "baking:baseColorMapResolution", "resolution for baked base color and diffuse maps", 2048, 1, 16384, "", false},
      {37, "baking:emissiveMapResolution", "resolution for baked emissive maps", 2048, 1, 16384, "", false},
      {38, "baking:metallicMapResolution", "resolution for baked metallic maps", 2048, 1, 16384, "", false},
      {39, "baking:roughnessMapResolution", "resolution for baked roughness, specular and glossiness maps", 2048, 1, 16384, "", false},
      {40, "baking:occlusionMapResolution", "resolution for baked AO maps", 2048, 1, 16384, "", false},
      {41, "baking:displacementMapResolution", "resolution for baked displacement maps", 2048, 1, 16384, "", false},
      {42, "baking:clearcoatMapResolution", "resolution for baked clearcoat maps", 2048, 1, 16384, "", false},
      {43, "baking:clearcoatRoughnessMapResolution", "resolution for baked clearcoat roughness maps", 2048, 1, 16384, "", false},
      {44, "baking:clearcoatNormalMapResolution", "resolution for baked clearcoat normal maps", 2048, 1, 16384, "", false},
      {45, "baking:transmissionMapResolution", "resolution for baked transmission maps", 2048, 1, 16384, "", false},
      {46, "baking:sheenColorMapResolution", "resolution for baked sheen color maps", 2048, 1, 16384, "", false},
      {47, "baking:sheenRoughnessMapResolution", "resolution for baked sheen roughness maps", 2048, 1, 16384, "", false},
      {48, "baking:specularColorMapResolution", "resolution for baked specular color maps", 2048, 1, 16384, "", false},
      {49, "baking:specularValueMapResolution", "resolution for baked specular value maps", 2048, 1, 16384, "", false},
      {50, "baking:thicknessMapResolution", "resolution for baked thickness maps", 2048, 1, 16384, "", false},
      {51, "baking:genericMapResolution", "resolution for baked generic maps", 2048, 1, 16384, "", false},
      {52, "baking:sampleCount", "number of samples per texel for texture baking", 4, 1, 16, "{1, 4, 8, 16}", false},
      {53, "rendering:sampleCount", "number of samples per pixel for image rendering", 4, 1, kIntInf, "", false},
      {54, "segmentation:maxPrimitivesPerChart", "limits max number primitives in any UV chart", 10000, 1, kIntInf, "", false},
      {55, "packing:pixel_distance", "distance in pixels packing will keep at reference packing resolution", 2, 1, kIntInf, "", false},
      {56, "packing:resolution", "resolution at which packing will be computed", 1024, 0, kIntInf, "", false},
      {57, "general:maxConcurrentThreads", "maximum number of concurrent threads. 0 means no limit (adapts to number of cores), other numbers act as fixed maximum.", 0, 0, kIntInf, "", false},
      {59, "geoCompression:positionQuantization", "bits per position vertex attribute (if geometry compression is enabled)", 14, 1, 32, "", false},
      {60, "geoCompression:normalQuantization", "bits per normal vertex attribute (if geometry compression is enabled)", 10, 1, 32, "", false},
      {61, "geoCompression:uvQuantization", "bits per UV vertex attribute (if geometry compression is enabled)", 12, 1, 32, "", false},
      {62, "qa:silhouette_resolution", "resolution (in pixels) for silhouette difference computation", 400, 1, kIntInf, "", true},
  };
  return rows;
}

// String settings are listed with id and key alone, so this table serves the lookup by name and
// carries no default, description or hidden flag.
const std::vector<SettingKeyRow>& stringSettingKeys() {
  // Ids 26 and 30 are not used, which makes 38 rows for ids that run up to 39. Code that needs a
  // string setting must therefore go by the id in the row and not by the row's position: position
  // 26 holds id 27.
  static const std::vector<SettingKeyRow> rows = {
      {0, "unwrapping:method"},
      {1, "packing:method"},
      {2, "compact:powerOfTwoTextures"},
      {3, "compact:atlasingMode"},
      {4, "compact:removeSmallFeatures"},
      {5, "compact:splitMode"},
      {6, "flattening:mode"},
      {7, "decimation:method"},
      {8, "decimation:defaultTarget"},
      {9, "rendering:background"},
      {10, "rendering:shadingMode"},
      {11, "rendering:cameraPosition"},
      {12, "rendering:cameraViewVector"},
      {13, "rendering:cameraUpVector"},
      {14, "rendering:visibilityDiffusion"},
      {15, "material:defaultBaseColor"},
      {16, "export:textureMapFilePrefix"},
      {17, "export:normalMapFormat"},
      {18, "export:baseColorMapFormat"},
      {19, "export:occlusionMapFormat"},
      {20, "export:displacementMapFormat"},
      {21, "export:emissiveMapFormat"},
      {22, "export:roughnessMapFormat"},
      {23, "export:metallicMapFormat"},
      {24, "export:specGlossMapFormat"},
      {25, "export:clearcoatMapFormat"},
      {27, "export:clearcoatNormalMapFormat"},
      {28, "export:transmissionMapFormat"},
      {29, "export:sheenColorMapFormat"},
      {31, "export:specularMapFormat"},
      {32, "export:thicknessMapFormat"},
      {33, "export:geometryCompression"},
      {34, "general:normalsComputationMethod"},
      {35, "general:infoStream"},
      {36, "general:warningStream"},
      {37, "general:errorStream"},
      {38, "general:progressStream"},
      {39, "visibility:quality"},
  };
  return rows;
}

// Fills the lookup from key to id, so that "export:unlitMaterials", for example, gives 30. It
// reads the table and not the created settings, so it can run before or after
// createBoolSettings().
void buildBoolSettingMap() {
  // The reference matters: with plain auto the loop would fill a local copy and the store would
  // stay as it was.
  auto& map = rawSettingsStore().boolMap;
  // Clearing first makes a repeated call give the same map, without keys left over from earlier
  // contents.
  map.clear();
  for (const auto& row : boolSettingRows()) {
    // If two rows had the same key, the later one would silently replace the earlier id, and the
    // first setting could no longer be found by name.
    map[row.key] = row.id;
  }
}

// Integer keys go into a map of their own, because integer ids overlap with the bool and string
// ids. A lookup has to pick the map of the right type before the id it returns can be used.
void buildIntSettingMap() {
  auto& map = rawSettingsStore().intMap;
  map.clear();
  for (const auto& row : intSettingRows()) {
    // Keys are stored exactly as they are written in the table, including the mixed styles:
    // "packing:pixel_distance" has an underscore where "baking:sampleCount" uses a capital letter.
    map[row.key] = row.id;
  }
}

// Stores the string keys in the same way. Here "general:normalsComputationMethod" gives 34, the id
// as written in the row, although two unused ids before it put that row at position 32.
void buildStringSettingMap() {
  auto& map = rawSettingsStore().stringMap;
  map.clear();
  for (const auto& row : stringSettingKeys()) {
    map[row.key] = row.id;
  }
}

// Creates one BoolSetting per row and puts it into the slot numbered by its id, so a setting is
// reached by indexing and without a search. The objects are made with new and stay in the store's
// slots; this function deletes none.
void createBoolSettings() {
  auto& slots = rawSettingsStore().bools;
  // Sizes the list and sets all slots to null before any is filled. Slots whose id has no row,
  // such as 37, stay null, so code that walks over the slots has to expect null entries.
  slots.assign(kBoolSettingSlots, nullptr);
  for (const auto& row : boolSettingRows()) {
    // Indexing does not check the range, so kBoolSettingSlots must be greater than the highest id
    // in the table, which is 38. Two rows with the same id would end up in one slot, where the
    // later object replaces the pointer to the earlier one.
    slots[row.id] = new BoolSetting(row.key, row.description, row.defaultValue, row.hidden);
  }
}

// Does the same for the integer settings and also hands over the limits and the range text, so an
// IntSetting receives its permitted range along with its default.
void createIntSettings() {
  auto& slots = rawSettingsStore().ints;
  // The highest integer id is 62, so at least 63 slots are needed. Slot 58 has no row and stays
  // null.
  slots.assign(kIntSettingSlots, nullptr);
  for (const auto& row : intSettingRows()) {
    slots[row.id] =
        new IntSetting(row.key, row.description, row.defaultValue, row.minValue, row.maxValue, row.rangeText, row.hidden);
  }
}

// Pairs a title for the documentation with the part of a setting key before the colon: "Chart
// Packing" belongs to "packing:resolution" and the other packing keys. The second string must
// match the prefix in the tables letter for letter, including the capital in "geoCompression".
std::vector<std::pair<std::string, std::string>> getSettingGroups() {
  // A vector of pairs keeps the groups in the order written here, where a map would sort them by
  // title. The prefixes "info" and "qa" have no group; the rows that use them are marked hidden. A
  // new key prefix needs an entry here if its settings are to have a titled group.
  return {
      {"General", "general"},
      {"Log", "logging"},
      {"Model Import", "import"},
      {"Model Export", "export"},
      {"Geometry Compression", "geoCompression"},
      {"Material Settings", "material"},
      {"Rendering", "rendering"},
      {"Texture Baking", "baking"},
      {"Compact", "compact"},
      {"Ambient Occlusion", "ao"},
      {"UV Inpainting", "inpainting"},
      {"Mesh Decimation", "decimation"},
      {"Remeshing", "remeshing"},
      {"Mesh Segmentation", "segmentation"},
      {"Mesh Unwrapping", "unwrapping"},
      {"Chart Packing", "packing"},
      {"Flattening", "flattening"},
      {"Visibility", "visibility"},
  };
}

} // namespace tsnx
