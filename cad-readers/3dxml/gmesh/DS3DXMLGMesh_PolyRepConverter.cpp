/*
 * Converts the faces of one polygonal representation into placed face sets grouped by appearance.
 * Convert gathers the faces and their colours, marks the finite positions of the vertex buffer,
 * and hands each face to ConvertFace, which renumbers its vertices. For a face that keeps some
 * geometry, MakeFaceAppearance picks the appearance, and what the shared repository returns for it
 * is the key of the group. The converter keeps the inherited colour, the placement and the
 * repository by address, so they must outlive it.
 */
#include "gmesh/DS3DXMLGMesh_PolyRepConverter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "cgr/CATGMesh_PolyRepConverter.h"
#include "kit/Base/Base_LeftOut.h"

namespace ferrox::internal {

namespace {

// A negative component means not set, so one of them, such as alpha -1, makes the colour
// incomplete. NaN fails the comparisons as well.
bool IsValid(const DS3DXMLSchema_RGBAColor& color) {
  return color.red >= 0.0f && color.green >= 0.0f && color.blue >= 0.0f && color.alpha >= 0.0f;
}

ModelData_Color ToColor(const CATCGRSchema_RGBAColor& color) {
  return ModelData_Color(color.red, color.green, color.blue, color.alpha);
}

// A face with the colour it is drawn in, or none.
struct ColoredFace {
  // Both pointers lead into the representation and own nothing, so they are good only while it
  // lives.
  const CATCGRSchema_Face* face;
  const CATCGRSchema_RGBAColor* color;
};

// The faces of every primitive set that gives faces, in set order: an
// extended set whose primitives are all faces (coloured by the attribute set
// at the same place, none past the end of a short list), or a faces set
// (coloured by each face's surface attributes). Other sets, such as edge
// sets, are passed over; the levels of detail are never looked at.
std::vector<ColoredFace> AllFaces(const CATCGRSchema_PolygonalRep& rep) {
  std::vector<ColoredFace> out;
  for (const CATCGRSchema_EntityHandle& set : rep.primitiveSets) {
    if (const auto* extended = dynamic_cast<const CATCGRSchema_ExtendedPrimitiveSet*>(set.get())) {
      // One primitive of another kind, or a null handle, drops the whole set. Passing this test is
      // what makes the static_cast below valid.
      const bool allFaces = std::all_of(extended->primitives.begin(), extended->primitives.end(), [](const auto& p) {
        return dynamic_cast<const CATCGRSchema_Face*>(p.get()) != nullptr;
      });
      if (!allFaces) continue;
      out.reserve(out.size() + extended->primitives.size());
      for (std::size_t i = 0; i < extended->primitives.size(); ++i) {
        // With three faces and one attribute set, faces 1 and 2 get a null colour and fall back to
        // the default appearance.
        const auto& attributes = i < extended->attributeSets.size() ? extended->attributeSets[i] : nullptr;
        out.push_back({static_cast<const CATCGRSchema_Face*>(extended->primitives[i].get()),
                       attributes ? &attributes->color : nullptr});
      }
    } else if (const auto* faces = dynamic_cast<const CATCGRSchema_Faces*>(set.get())) {
      out.reserve(out.size() + faces->primitives.size());
      for (const CATCGRSchema_EntityHandle& primitive : faces->primitives) {
        const auto* face = dynamic_cast<const CATCGRSchema_Face*>(primitive.get());
        // Unlike in an extended set, a primitive that is no face is skipped alone and the others
        // are kept.
        if (!face) continue;
        out.push_back({face, face->surfaceAttributes ? face->surfaceAttributes->color.get() : nullptr});
      }
    }
  }
  return out;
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

DS3DXMLGMesh_PolyRepConverter::Result DS3DXMLGMesh_PolyRepConverter::Convert(const CATCGRSchema_PolygonalRep& rep,
                                                                             bool* leftOut) const {
  Result result;
  if (!rep.vertexBuffer) return result;
  const std::vector<ColoredFace> faces = AllFaces(rep);
  if (faces.empty()) return result;
  const auto& buffer = rep.vertexBuffer->positions;
  std::vector<ModelData_Point> positions;
  std::vector<bool> usable;
  positions.reserve(buffer.size());
  usable.reserve(buffer.size());
  for (const CATCGRSchema_Point& p : buffer) {
    // Positions that are not finite are stored too, so the face indices still match this vector;
    // usable runs parallel to it.
    positions.emplace_back(p[0], p[1], p[2]);
    usable.push_back(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
  }
  std::unordered_map<ModelData_Appearance, std::size_t, ModelData_AppearanceHash> groupOf;
  groupOf.max_load_factor(1.0f);
  for (const ColoredFace& face : faces) {
    FaceSet set = ConvertFace(*face.face, positions, usable, leftOut);
    // Faces without geometry stop here, before they could open an empty group or add an appearance
    // to the repository.
    if (!set || set->NumberOfPoints() == 0) continue;
    const ModelData_Appearance appearance = myRepository->Insert(MakeFaceAppearance(face.color));
    // The stored value is an index, since push_back may move the groups. For red, blue, red the
    // third face finds index 0 again and joins the first group.
    auto [it, added] = groupOf.emplace(appearance, result.size());
    if (added) result.push_back({appearance, {}});
    result[it->second].faceSets.push_back(std::move(set));
  }
  return result;
}

DS3DXMLGMesh_PolyRepConverter::FaceSet DS3DXMLGMesh_PolyRepConverter::ConvertFace(
    const CATCGRSchema_Face& face, const std::vector<ModelData_Point>& positions,
    const std::vector<bool>& usable, bool* leftOut) const {
  const Indices corners = CATGMesh_PolyRepConverter::ConvertFaceIndices(face);
  const std::size_t whole = corners.size() / 3 * 3;
  // The sign is tested before the cast, which would turn -1 into a huge number, and the range
  // before usable is read.
  auto fine = [&](std::int32_t g) {
    return g >= 0 && static_cast<std::size_t>(g) < positions.size() && usable[static_cast<std::size_t>(g)];
  };
  std::vector<ModelData_Point> vertices;
  Indices local;
  local.reserve(whole);
  std::unordered_map<std::int32_t, std::int32_t> localOf;
  localOf.max_load_factor(1.0f);
  for (std::size_t t = 0; t < whole; t += 3) {
    // All three corners are checked before the first is added, so a dropped triangle leaves no
    // unused vertex behind.
    if (!fine(corners[t]) || !fine(corners[t + 1]) || !fine(corners[t + 2])) {
      // The flag is set but never cleared, so a caller can gather it over several calls and must
      // start it at false.
      if (leftOut) *leftOut = true;
      continue;
    }
    for (std::size_t k = t; k < t + 3; ++k) {
      const std::int32_t g = corners[k];
      // Corners 7 3 9, 9 3 4 become 0 1 2, 2 1 3 with four vertices. Only the copy in vertices is
      // placed; positions stays as it was for the next face.
      auto [it, added] = localOf.emplace(g, static_cast<std::int32_t>(vertices.size()));
      if (added) {
        vertices.push_back(positions[static_cast<std::size_t>(g)]);
        vertices.back().Transform(myPlacement);
      }
      local.push_back(it->second);
    }
  }
  // A face whose every triangle is left out is a face left out.
  if (whole > 0 && local.empty()) Base_LeftOut::Count(Base_LeftOut::Faces, 1);
  // A trailing one or two indices make no triangle; the face set would
  // ignore them, so they are not passed on.
  FaceSet set(new X3DGeometry3D_IndexedFaceSet());
  if (!local.empty()) set->AddCoordinates(vertices.data(), vertices.size(), local.data(), local.size());
  return set;
}

ModelData_Appearance DS3DXMLGMesh_PolyRepConverter::MakeFaceAppearance(const CATCGRSchema_RGBAColor* faceColor) const {
  if (myInheritedColor && IsValid(*myInheritedColor)) return {};
  if (faceColor) {
    ModelData_Color color = ToColor(*faceColor);
    // An inherited colour with only alpha 0.5 set turns a face colour of (1, 0, 0, 1) into (1, 0,
    // 0, 0.5).
    if (myInheritedColor && myInheritedColor->alpha >= 0.0f) color.SetValue(3, myInheritedColor->alpha);
    return ModelData_Appearance(color);
  }
  return myDefaultAppearance;
}

}  // namespace ferrox::internal
