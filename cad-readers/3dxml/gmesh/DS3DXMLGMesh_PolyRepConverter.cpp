#include "gmesh/DS3DXMLGMesh_PolyRepConverter.h"

#include <cmath>
#include <unordered_map>


namespace ferrox::internal {

namespace {

bool IsValid(const DS3DXMLSchema_RGBAColor& color) {
  return color.red >= 0.0f && color.green >= 0.0f && color.blue >= 0.0f && color.alpha >= 0.0f;
}

ModelData_Color ToColor(const DS3DXMLSchema_RGBAColor& color) {
  return ModelData_Color(color.red, color.green, color.blue, color.alpha);
}

}  // namespace

DS3DXMLGMesh_PolyRepConverter::DS3DXMLGMesh_PolyRepConverter(const ModelData_Color* repColor,
                                                             const DS3DXMLSchema_RGBAColor* inheritedColor,
                                                             const ModelData_Transformation& placement,
                                                             ModelData_AppearanceRepository& repository)
    : myDefaultAppearance(repColor ? ModelData_Appearance(*repColor) : ModelData_Appearance()),
      myInheritedColor(inheritedColor),
      myRepository(&repository),
      myPlacement(placement) {}

DS3DXMLGMesh_PolyRepConverter::Result DS3DXMLGMesh_PolyRepConverter::Convert(const DS3DXMLSchema_TessPolygonalRep& rep,
                                                                             bool* leftOut) const {
  Result result;
  if (!rep.hasVertexBuffer || rep.faces.empty()) return result;
  std::vector<ModelData_Point> positions;
  std::vector<bool> usable;
  positions.reserve(rep.positions.size());
  usable.reserve(rep.positions.size());
  for (const DS3DXMLSchema_TessPoint& p : rep.positions) {
    positions.emplace_back(p.x, p.y, p.z);
    usable.push_back(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  std::unordered_map<ModelData_Appearance, std::size_t, ModelData_AppearanceHash> groupOf;
  groupOf.max_load_factor(1.0f);
  for (const DS3DXMLSchema_TessFace& face : rep.faces) {
    FaceSet set = ConvertFace(face, positions, usable, leftOut);
    if (!set || set->NumberOfPoints() == 0) continue;
    const ModelData_Appearance appearance =
        myRepository->Insert(MakeFaceAppearance(face.color ? &*face.color : nullptr));
    auto [it, added] = groupOf.emplace(appearance, result.size());
    if (added) result.push_back({appearance, {}});
    result[it->second].faceSets.push_back(std::move(set));
  }
  return result;
}

DS3DXMLGMesh_PolyRepConverter::FaceSet DS3DXMLGMesh_PolyRepConverter::ConvertFace(
    const DS3DXMLSchema_TessFace& face, const std::vector<ModelData_Point>& positions,
    const std::vector<bool>& usable, bool* leftOut) const {
  const Indices corners = ConvertFaceIndices(face);
  const std::size_t whole = corners.size() / 3 * 3;
  auto fine = [&](std::int32_t g) {
    return g >= 0 && static_cast<std::size_t>(g) < positions.size() && usable[static_cast<std::size_t>(g)];
  };
  std::vector<ModelData_Point> vertices;
  Indices local;
  local.reserve(whole);
  std::unordered_map<std::int32_t, std::int32_t> localOf;
  localOf.max_load_factor(1.0f);
  for (std::size_t t = 0; t < whole; t += 3) {
    if (!fine(corners[t]) || !fine(corners[t + 1]) || !fine(corners[t + 2])) {
      if (leftOut) *leftOut = true;
      continue;
    }
    for (std::size_t k = t; k < t + 3; ++k) {
      const std::int32_t g = corners[k];
      auto [it, added] = localOf.emplace(g, static_cast<std::int32_t>(vertices.size()));
      if (added) {
        vertices.push_back(positions[static_cast<std::size_t>(g)]);
        vertices.back().Transform(myPlacement);
      }
      local.push_back(it->second);
    }
  }
  // A trailing one or two indices make no triangle; the face set would
  // ignore them, so they are not passed on.
  FaceSet set(new X3DGeometry3D_IndexedFaceSet());
  if (!local.empty()) set->AddCoordinates(vertices.data(), vertices.size(), local.data(), local.size());
  return set;
}

ModelData_Appearance DS3DXMLGMesh_PolyRepConverter::MakeFaceAppearance(const DS3DXMLSchema_RGBAColor* faceColor) const {
  if (myInheritedColor && IsValid(*myInheritedColor)) return {};
  if (faceColor) {
    ModelData_Color color = ToColor(*faceColor);
    if (myInheritedColor && myInheritedColor->alpha >= 0.0f) color.SetValue(3, myInheritedColor->alpha);
    return ModelData_Appearance(color);
  }
  return myDefaultAppearance;
}

std::size_t DS3DXMLGMesh_PolyRepConverter::CalculateIndicesNumber(const DS3DXMLSchema_TessFace& face) {
  std::size_t count = 0;
  for (const auto& list : face.triangles) count += list.size();
  for (const auto& strip : face.strips) count += strip.size() >= 3 ? 3 * (strip.size() - 2) : 0;
  for (const auto& fan : face.fans) count += fan.size() >= 3 ? 3 * (fan.size() - 2) : 0;
  return count;
}

DS3DXMLGMesh_PolyRepConverter::Indices DS3DXMLGMesh_PolyRepConverter::ConvertFaceIndices(
    const DS3DXMLSchema_TessFace& face) {
  Indices out;
  out.reserve(CalculateIndicesNumber(face));
  ConvertTriangles(face.triangles, out);
  ConvertStrips(face.strips, out);
  ConvertFans(face.fans, out);
  return out;
}

void DS3DXMLGMesh_PolyRepConverter::ConvertTriangles(const Groups& lists, Indices& out) {
  for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
}

void DS3DXMLGMesh_PolyRepConverter::ConvertStrips(const Groups& strips, Indices& out) {
  for (const auto& a : strips) {
    for (std::size_t j = 2; j < a.size(); ++j) {
      if (j % 2 == 0) {
        out.insert(out.end(), {a[j - 2], a[j - 1], a[j]});
      } else {
        out.insert(out.end(), {a[j - 1], a[j - 2], a[j]});
      }
    }
  }
}

void DS3DXMLGMesh_PolyRepConverter::ConvertFans(const Groups& fans, Indices& out) {
  for (const auto& a : fans) {
    for (std::size_t j = 2; j < a.size(); ++j) out.insert(out.end(), {a[0], a[j - 1], a[j]});
  }
}

}  // namespace ferrox::internal
