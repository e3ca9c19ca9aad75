// The real-valued settings and the start-up of the whole settings store.

#include "settings/Settings.h"
#include "settings/SettingsTables.h"

namespace tsnx {

// Holds the single source for the real-valued settings: the key map and the setting objects are
// both built from these rows. The columns are id, key, description, default, minimum, maximum and
// hidden flag. The id is an index into the store's slots, so it must be unique and below
// kDoubleSettingSlots, and changing one moves the setting for code that reads by number. Both
// forced displacement limits default to 0, so they do not form the min < max pair their
// description asks for until someone sets them.
const std::vector<DoubleSettingRow>& doubleSettingRows() {
  static const std::vector<DoubleSettingRow> rows = {
      {0, "segmentation:chartAngleDeg", "threshold (degrees) for overall curvature of 3D charts", 130.0, 0.0, 360.0, false},
      {1, "ao:filterRadius", "filter radius for smoothing the AO map (if any)", 3.0, 0.0, 16.0, false},
      {2, "decimation:collapseDistanceThreshold", "threshold w.r.t BBox diagonal for collapsing nearby vertices", 0.005, 0.0, 0.1, false},
      {3, "decimation:qualityWeight", "weights for vertex quality values during decimation, if any", 0.0, 0.0, 1.0, true},
      {4, "compact:pixelsPerUnitLength", "number of pixels per unit length (e.g. per meter)", 0.0, 0.0, kLargest, false},
      {5, "compact:decimationRerunIncrement", "target increment when decimation target is not reached (<0 = rerun ignoring UVs, 0 = keep result, ]0, 200] = rerun with target set to result + x %", 50.0, -kLargest, 200.0, true},
      {6, "material:defaultRoughness", "default material roughness property", 0.5, 0.0, 1.0, false},
      {7, "material:defaultMetallic", "default material metallic property", 0.0, 0.0, 1.0, false},
      {8, "segmentation:cutAngleDeg", "threshold (degrees) for cutting sharp edges", 88.0, 0.0, 180.0, false},
      {9, "packing:chartPadding", "relative desired padding around charts inside the UV atlas", 0.00048828125, 0.0, 1.0, true},
      {10, "inpainting:radius", "radius, in pixels, for texture inpainting", 32.0, 0.0, 32.0, false},
      {11, "inpainting:normalMapRadius", "radius, in pixels, for normal map texture inpainting", -1.0, -1.0, 32.0, true},
      {12, "decimation:boundaryPreservationFactor", "factor to steer preservation of boundaries during decimation", 0.5, 0.0, 1.0, false},
      {13, "decimation:tiledUVThreshold", "UV extent after which a UV channel is considered repeating (= tiling texture)", 1.5, 1.0, kLargest, false},
      {14, "baking:maxCageDistance", "Maximum distance calculated as a fraction of the bounding box diagonal", 0.01, kSmallestNormal, 1.0, true},
      {15, "baking:forcedDisplacementMin", "when forcedDisplacementMax and forcedDisplacementMax are given and valid (min < max), their values are used to clamp and normalize the final entries in the displacement map", 0.0, -kLargest, kLargest, false},
      {16, "baking:forcedDisplacementMax", "(see baking:forcedDisplacementMin)", 0.0, -kLargest, kLargest, false},
      {17, "baking:skipNormalsRoughnessThreshold", "roughness value below which difference in normals between source/target are not baked", 0.0, 0.0, 1.0, true},
      {18, "baking:normalMapScale", "normal scaling for the baked normal map (only used on glTF output)", 1.0, kSmallestNormal, kLargest, false},
      {19, "general:normalsHardAngleDeg", "hard angle (degrees) used for normal generation (0 = everything flat, 180 = everything smooth)", 60.0, 0.0, 180.0, false},
      {20, "export:scaling", "asset scaling before export, does not affect asset for further processing", 1.0, kSmallestNormal, kLargest, false},
      {21, "unwrapping:maxAngleErrorDeg", "the maximum angle (degrees) difference between UV and 3D space beyond which a chart is split and re-unwrapped", 114.0, 0.0, kLargest, false},
  };
  return rows;
}

// Fills the lookup from key to id: "ao:filterRadius" gives 1, which is then the index of its
// object in the doubles slots. Should two rows share a key, the later row would win.
void buildDoubleSettingMap() {
  auto& map = rawSettingsStore().doubleMap;
  map.clear();
  for (const auto& row : doubleSettingRows()) {
    map[row.key] = row.id;
  }
}

void createDoubleSettings() {
  auto& slots = rawSettingsStore().doubles;
  // Slots whose id has no row stay null. The vector gets its full size first because the loop
  // assigns by index and does not append.
  slots.assign(kDoubleSettingSlots, nullptr);
  for (const auto& row : doubleSettingRows()) {
    // The store holds these as plain pointers and they are not deleted. A second run would put new
    // objects in the slots and leave earlier pointers referring to the old ones, which is why
    // initSettingsStore runs this once.
    slots[row.id] =
        new DoubleSetting(row.key, row.description, row.defaultValue, row.minValue, row.maxValue, row.hidden);
  }
}

// Gives access without triggering the build, so before initSettingsStore has run the maps and
// slots may still be empty. The build functions here need this form: calling initSettingsStore
// from inside its own static initialiser would re-enter it.
SettingsStore& rawSettingsStore() {
  // Never destroyed: the setting objects live until the process ends.
  static SettingsStore* store = new SettingsStore;
  return *store;
}

void initSettingsStore() {
  // A local static makes the build happen once even when several threads arrive together; the
  // others wait until it is complete. If a step throws, the next call starts again from the top,
  // and the clear and assign calls above let the real-valued steps be repeated.
  static const bool built = [] {
    buildBoolSettingMap();
    buildDoubleSettingMap();
    buildIntSettingMap();
    buildStringSettingMap();
    createBoolSettings();
    createDoubleSettings();
    createIntSettings();
    registerStringSettings();
    rawSettingsStore().unknownName = "unknown";
    return true;
  }();
  (void)built;
}

} // namespace tsnx
