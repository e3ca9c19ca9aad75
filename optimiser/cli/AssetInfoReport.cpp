/*
 * Measures an asset and prints the results as one JSON object. Measuring comes first: a pass over
 * the meshes, a pass over the materials, then the bounds and the animation names, with the totals
 * held in local variables. The members are then written in a fixed order through a small writer,
 * whose value text comes from the formatting helpers. The writer puts a comma after every member
 * except the one sent through its closing call, so that call must come once and at the end. The
 * slot table drives both the texture counting and the two runs of map lines, which keeps each
 * slot's keys and count together.
 */
#include "cli/AssetInfoReport.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "asset/Asset.h"
#include "base/JsonText.h"
#include "geometry/QuadPairing.h"

namespace tsnx {
namespace {

// The slot doubles as the index into slotCounts, so it must be below kAttributeSlotCount. The
// count key is written for every row and must not be null.
struct SlotKeys {
  AttributeSlot slot;
  const char* presence; // null: no presence line
  const char* count;
};

// Presence lines come first in this order, then the count lines.
const SlotKeys kSlotKeys[] = {
    {TSNormal, "hasTSNormalMap", "numTSNormalMaps"},
    {OSNormal, "hasOSNormalMap", "numOSNormalMaps"},
    {BaseColor, "hasBaseColorMap", "numBaseColorMaps"},
    {Metallic, "hasMetallicMap", "numMetallicMaps"},
    {Roughness, "hasRoughnessMap", "numRoughnessMaps"},
    {Occlusion, "hasOcclusionMap", "numOcclusionMaps"},
    {Displacement, "hasDisplacmentMap", "numDisplacmentMaps"},
    {Emissive, "hasEmissiveMap", "numEmissiveMaps"},
    {Clearcoat, "hasClearcoatMap", "numClearcoatMaps"},
    {ClearcoatRoughness, "hasClearcoatRoughnessMap", "numClearcoatRoughnessMaps"},
    {ClearcoatNormal, "hasClearcoatNormalMap", "numClearcoatNormalMaps"},
    {Transmission, "hasTransmissionMap", "numTransmissionMaps"},
    {SheenColor, "hasSheenColorMap", "numSheenColorMaps"},
    {SheenRoughness, "hasSheenRoughnessMap", "numSheenRoughnessMaps"},
    {SpecularValue, "hasSpecularValueMap", "numSpecularValueMaps"},
    {SpecularColor, "hasSpecularColorMap", "numSpecularColorMaps"},
    {Thickness, nullptr, "numThicknessMaps"},
};

// Writes one JSON member per call. Values arrive as finished JSON text and are neither quoted nor
// escaped here, and keys are not escaped either. It keeps only a reference, so the stream must
// outlive it.
class ReportWriter {
public:
  explicit ReportWriter(std::ostream& out) : out_(out) {}

  // key: the quoted key with its colon and padding, e.g. "\"bbMin\":    ".
  void member(const std::string& key, const std::string& value) {
    // The key gets its quotes and colon here, and any padding comes with the value: "area3D" with
    // "   2.5" gives "area3D":   2.5 and a comma.
    out_ << "  \"" << key << "\":" << value << "," << std::endl;
  }
  void last(const std::string& key, const std::string& value) {
    out_ << "  \"" << key << "\":" << value << std::endl;
  }
  // Both the empty and the filled form end in a comma, so a list can't be the closing member of
  // the object.
  void names(const std::string& key, const std::vector<std::string>& list) {
    if (list.empty()) {
      out_ << "  \"" << key << "\": []," << std::endl;
      return;
    }
    out_ << "  \"" << key << "\": [" << std::endl;
    for (std::size_t i = 0; i < list.size(); ++i) {
      out_ << "    ";
      // Names come from the asset and may hold quotes or control characters, so they go through
      // the JSON writer.
      tsn::writeJsonString(out_, list[i]);
      // With two names, i = 0 gets a comma (1 < 2) and i = 1 gets none, because JSON allows no
      // trailing comma.
      out_ << (i + 1 < list.size() ? "," : "") << std::endl;
    }
    out_ << "  ]," << std::endl;
  }

private:
  std::ostream& out_;
};

// Default stream formatting (six significant digits); null when not finite.
std::string real(double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  std::ostringstream text;
  // 1234567.0 comes out as 1.23457e+06, which is rounded but still a valid JSON number.
  text << value;
  return text.str();
}

// gcc 12 false positive: -Wrestrict in the inlined copies of literals into std::strings built here.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string vector3(const double* v) { return "[" + real(v[0]) + ", " + real(v[1]) + ", " + real(v[2]) + "]"; }
#pragma GCC diagnostic pop

std::string flag(bool value) { return value ? "true" : "false"; }

// Counts keep all their digits, where real() would round 1234567.
std::string count(std::uint64_t value) { return std::to_string(value); }

} // namespace

// gcc 12 false positive: -Wrestrict in the inlined copies of literals into std::strings built here.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
void printAssetInfo(const Asset& asset, std::ostream& out) {
  std::uint64_t vertices = 0, triangles = 0, quadEntries = 0;
  bool hasUVs = false, hasColors = false, hasNormals = false, hasTangents = false, hasBitangents = false;
  for (const auto& meshPtr : asset.meshes) {
    if (!meshPtr) continue;
    const Mesh& mesh = *meshPtr;
    // Positions are flat x, y, z triples: 24 values are 8 vertices.
    vertices += mesh.positions->size() / 3;
    // A flag of 1 means that triangles may pair up into quads, and 0 means plain triangles. A mesh
    // with any other value adds to neither count.
    if (mesh.nonTriangular == 1) {
      tsn::Status status;
      tsn::UIntVector singles, pairs;
      tsn::pairQuadTriangles(status, mesh.indices, *mesh.positions, mesh.polygonIds, singles, pairs);
      triangles += singles.size();
      // Two entries make one quad, so this sum is halved only when it is printed: 6 entries become
      // 3 quads.
      quadEntries += pairs.size();
    } else if (mesh.nonTriangular == 0) {
      triangles += mesh.indices.size() / 3;
    }
    for (std::size_t i = 0; i < mesh.numUVSets(); ++i) {
      const tsn::DoubleVector* uvs = mesh.getUVSet(i);
      // A UV set can be null or empty, so its mere presence is not enough; hasUVs later decides
      // whether distortion is measured.
      if (uvs && !uvs->empty()) hasUVs = true;
    }
    hasColors = hasColors || !mesh.colors.empty();
    hasNormals = hasNormals || !mesh.normals.empty();
    hasTangents = hasTangents || !mesh.tangents.empty();
    hasBitangents = hasBitangents || !mesh.bitangents.empty();
  }

  std::uint64_t slotCounts[kAttributeSlotCount] = {};
  std::uint64_t texels = 0;
  for (const auto& material : asset.materials) {
    if (!material) continue;
    for (const SlotKeys& keys : kSlotKeys) {
      // Counts materials that fill the slot, not distinct textures: one texture shared by three
      // materials adds 3.
      if (material->getTexture(keys.slot)) ++slotCounts[keys.slot];
    }
    for (std::int32_t slot = 0; slot < kAttributeSlotCount; ++slot) {
      const auto texture = material->getTexture(AttributeSlot(slot));
      // An image is counted once per binding, so a 1024 x 1024 image bound in two slots adds
      // 2097152 texels.
      if (texture && texture->image) texels += texture->image->width() * texture->image->height();
    }
  }

  BoundingBox box;
  asset.boundingBox(box);
  double center[3], size[3];
  for (int k = 0; k < 3; ++k) {
    // A box from -1 to 3 on one axis has centre 1 and size 4.
    center[k] = (box.min[k] + box.max[k]) * 0.5;
    size[k] = box.max[k] - box.min[k];
  }

  // Works on a copy, because the asset is const and the names are about to be changed and sorted.
  std::vector<std::string> animations = asset.animationNames;
  for (std::string& name : animations) {
    // The placeholder goes in before the sort, so unnamed animations are ordered by this text.
    if (name.empty()) name = "<no name>";
  }
  std::sort(animations.begin(), animations.end());
  std::uint64_t rigidAnimations = 0;
  for (const Animation& animation : asset.animations) {
    if (!animation.empty()) ++rigidAnimations;
  }

  ReportWriter report(out);
  out << "{" << std::endl;
  // The padding in the first five values lines them up in one column.
  report.member("bbMin", "    " + vector3(box.min.data()));
  report.member("bbMax", "    " + vector3(box.max.data()));
  report.member("bbCenter", " " + vector3(center));
  report.member("bbSize", "   " + vector3(size));
  report.member("area3D", "   " + real(asset.worldSurfaceArea()));
  report.member("numVertices", " " + count(vertices));
  const std::uint64_t singleIndexed = asset.countSingleIndexedVertices();
  if (singleIndexed != 0) report.member("numVerticesSingleIndexed", " " + count(singleIndexed));
  report.member("numTriangles", " " + count(triangles));
  report.member("numQuads", " " + count(quadEntries / 2));
  report.member("numMeshes", " " + count(asset.meshes.size()));
  report.member("numMaterials", " " + count(asset.materials.size()));
  report.member("numNodes", " " + count(asset.countNodes()));
  report.member("numLights", " " + count(asset.lights.size()));
  // This looks at the list, while the next line counts only non-empty animations, so true can
  // appear beside a count of 0.
  report.member("hasRigidAnimations", " " + flag(!asset.animations.empty()));
  report.member("numRigidAnimations", " " + count(rigidAnimations));
  report.member("hasSkinnedAnimations", " " + flag(asset.hasSkinnedAnimations));
  report.member("hasMorphTargets", " " + flag(asset.hasMorphTargets));
  report.names("animations", animations);
  report.names("extensionsUsed", asset.extensionsUsed);
  report.names("extensionsUnsupported", asset.extensionsUnsupported);
  report.member("numTexels", " " + count(texels));
  report.member("hasUVs", " " + flag(hasUVs));
  report.member("hasVertexColors", " " + flag(hasColors));
  report.member("hasVertexNormals", " " + flag(hasNormals));
  report.member("hasVertexTangents", " " + flag(hasTangents));
  report.member("hasVertexBitangents", " " + flag(hasBitangents));
  for (const SlotKeys& keys : kSlotKeys) {
    if (keys.presence) report.member(keys.presence, " " + flag(slotCounts[keys.slot] > 0));
  }
  for (const SlotKeys& keys : kSlotKeys) {
    report.member(keys.count, " " + count(slotCounts[keys.slot]));
  }
  if (hasUVs) {
    double meanAngle = 0.0, largestAngle = 0.0;
    // Both lines are left out when the measurement fails, so a reader must treat them as optional
    // even for an asset with UVs.
    if (asset.angleDistortion(meanAngle, largestAngle).ok()) {
      report.member("avgAngleDistortion", " " + real(meanAngle));
      report.member("maxAngleDistortion", " " + real(largestAngle));
    }
  }
  report.member("displacementReferenceMin", " " + real(asset.displacementReferenceMin));
  // Must stay unconditional and after the optional members, since it is the one that ends without
  // a comma.
  report.last("displacementReferenceMax", " " + real(asset.displacementReferenceMax));
  out << "}" << std::endl;
}
#pragma GCC diagnostic pop

} // namespace tsnx
