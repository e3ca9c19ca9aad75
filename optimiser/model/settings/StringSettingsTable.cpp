// The string settings: defaults, valid-values texts, hidden flags, descriptions.

#include "settings/Settings.h"
#include "settings/SettingsTables.h"

namespace tsnx {

const std::vector<StringSettingRow>& stringSettingRows() {
  // Created in id order, except that flattening:mode follows packing:method.
  static const std::vector<StringSettingRow> rows = {
      {0, "unwrapping:method", "method to be used for UV unwrapping", "isometric", "{'isometric', 'forwardBijective', 'fixedBoundary', 'fastConformal', 'conformal'}", false},
      {1, "packing:method", "method to be used for UV packing", "fast64", "{'fast64', 'hierarchy'}", true},
      {6, "flattening:mode", "mode to be used for flattening", "auto", "{'auto', 'byOpacity', 'byMaterial', 'full', 'none'}", false},
      {2, "compact:powerOfTwoTextures", "compact ensures that textures have power of two dimensions", "ceil", "{'none', 'ceil', 'floor', 'round'}", false},
      {3, "compact:atlasingMode", "mode used to assign meshes to atlases", "separateAlpha", "{'single', 'separateAlpha', 'separateNormals', 'separateAlphaNormals', 'separateMaterials'}", false},
      {4, "compact:removeSmallFeatures", "percentage (relative to the scene's bounding box) or absolute value (in scene units), defining the largest mesh lump bbox sidelength considered small", "", "<REAL> or <REAL>%", false},
      {5, "compact:splitMode", "mode used to deal with meshes with multiple materials", "auto", "{'auto', 'none', 'byOpacity', 'byMaterial'}", false},
      {7, "decimation:method", "method to be used for decimation", "quadric", "{'quadric', 'edgeLength'}", false},
      {8, "decimation:defaultTarget", "target parameter for decimation during compact", "f:20000", "<INT>; f:<INT>; <INT>%; f:<INT>%", false},
      {9, "rendering:background", "background to be used for rendered images", "transparent", "{'transparent', 'white', 'black', 'gradientGray', 'vignette'}", false},
      {10, "rendering:shadingMode", "rendering method", "pbr", "{'pbr', 'wireframe', 'flat', 'diffuse'}", false},
      {11, "rendering:cameraPosition", "camera position vector for rendering", "auto", "auto", false},
      {12, "rendering:cameraViewVector", "camera direction vector for rendering", "0 0 -1", "<REAL> <REAL> <REAL>", false},
      {13, "rendering:cameraUpVector", "camera up direction for rendering", "0 1 0", "<REAL> <REAL> <REAL>", false},
      {14, "rendering:visibilityDiffusion", "visibility computation diffsusion mode, flags neighbours of visible triangles as visible too if not 'none'", "none", "none, bothFull", true},
      {15, "material:defaultBaseColor", "default material base color", "1 1 1", "<REAL>, <REAL>, <REAL>", false},
      {16, "export:textureMapFilePrefix", "prefix to be used for texture map names", "", "<STRING>", false},
      {17, "export:normalMapFormat", "desired output file format for normal maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {18, "export:baseColorMapFormat", "desired output file format for base color maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {19, "export:occlusionMapFormat", "desired output file format for occlusion maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {20, "export:displacementMapFormat", "desired output file format for displacement maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {21, "export:emissiveMapFormat", "desired output file format for emissive maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {22, "export:roughnessMapFormat", "desired output file format for roughness maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {23, "export:metallicMapFormat", "desired output file format for metallic maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {24, "export:specGlossMapFormat", "desired output file format for specular+glossiness maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {25, "export:clearcoatMapFormat", "desired output file format for clearcoat maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {27, "export:clearcoatNormalMapFormat", "desired output file format for clearcoat normal maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {28, "export:transmissionMapFormat", "desired output file format for transmission maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {29, "export:sheenColorMapFormat", "desired output file format for sheen color maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {31, "export:specularMapFormat", "desired output file format for specular maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {32, "export:thicknessMapFormat", "desired output file format for thickness maps", "auto", "jpg; png; ktx-basis-etc1s; ktx-basis-uastc", false},
      {33, "export:geometryCompression", "desired geometry compression (currently only available for GLTF/GLB export)", "none", "none; draco; dracoLossy", false},
      {34, "general:normalsComputationMethod", "weighting method for computation of mesh normals", "area", "angle, area", false},
      {35, "general:infoStream", "output stream for info logging", "stdout", "{<filename>, 'stdout', 'stderr', 'none'}", true},
      {36, "general:warningStream", "output stream for warning logging", "stderr", "{<filename>, 'stdout', 'stderr', 'none'}", true},
      {37, "general:errorStream", "output stream for error logging", "stderr", "{<filename>, 'stdout', 'stderr', 'none'}", true},
      {38, "general:progressStream", "output stream for progress logging", "none", "{<filename>, 'stdout', 'stderr', 'none'}", true},
      {39, "visibility:quality", "specify how fast or thorough triangle visibility should be determined", "default", "{'default', 'fast', 'thorough', 'extreme'}", false},
  };
  return rows;
}

void registerStringSettings() {
  auto& slots = rawSettingsStore().strings;
  slots.assign(kStringSettingSlots, nullptr); // slots 26 and 30 stay empty
  for (const auto& row : stringSettingRows()) {
    slots[row.id] = new StringSetting(row.key, row.description, row.defaultValue, row.validValues, row.hidden);
  }
}

} // namespace tsnx
