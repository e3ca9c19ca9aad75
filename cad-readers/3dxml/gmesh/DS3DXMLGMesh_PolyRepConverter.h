#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_Point.h"
#include "kit/ModelData/ModelData_Transformation.h"
#include "kit/X3D/X3DGeometry3D_IndexedFaceSet.h"
#include "schema/DS3DXMLSchema_Tessellation.h"

namespace ferrox::internal {

// Turns one polygonal representation into face sets, one per face, placed
// by the bags above it and grouped by appearance. Each face set holds the
// distinct vertices its face uses, in order of first use, each placed once.
//
// A face's appearance: none when the colour inherited from the instances
// above is complete (the instance carries it); else the face's own colour,
// with the inherited alpha when that one is set; else the representation's
// colour, or none.
//
// Triangles that name a vertex outside the vertex buffer, or a position that
// is not finite, are left out before the face-local renumbering, so nothing
// is read out of bounds; Convert reports whether it left any out.
class DS3DXMLGMesh_PolyRepConverter {
public:
  using FaceSet = boost::intrusive_ptr<X3DGeometry3D_IndexedFaceSet>;
  using Groups = DS3DXMLSchema_TessFace::Groups;
  using Indices = std::vector<std::int32_t>;

  // The face sets of one appearance, in face order.
  struct Group {
    ModelData_Appearance appearance;
    std::vector<FaceSet> faceSets;
  };
  // The groups in the order their appearances were first met.
  using Result = std::vector<Group>;

  DS3DXMLGMesh_PolyRepConverter(const ModelData_Color* repColor, const DS3DXMLSchema_RGBAColor* inheritedColor,
                                const ModelData_Transformation& placement, ModelData_AppearanceRepository& repository);

  Result Convert(const DS3DXMLSchema_TessPolygonalRep& rep, bool* leftOut = nullptr) const;
  FaceSet ConvertFace(const DS3DXMLSchema_TessFace& face, const std::vector<ModelData_Point>& positions,
                      const std::vector<bool>& usable, bool* leftOut = nullptr) const;
  ModelData_Appearance MakeFaceAppearance(const DS3DXMLSchema_RGBAColor* faceColor) const;

  // The expansion of a face's triangle lists, strips and fans, in that
  // order. Triangle lists are appended as they stand; strip j >= 2 gives
  // (a[j-2], a[j-1], a[j]) for even j and (a[j-1], a[j-2], a[j]) for odd j;
  // fan j >= 2 gives (a[0], a[j-1], a[j]); strips and fans of fewer than
  // three indices give nothing.
  static Indices ConvertFaceIndices(const DS3DXMLSchema_TessFace& face);
  static std::size_t CalculateIndicesNumber(const DS3DXMLSchema_TessFace& face);
  static void ConvertTriangles(const Groups& lists, Indices& out);
  static void ConvertStrips(const Groups& strips, Indices& out);
  static void ConvertFans(const Groups& fans, Indices& out);

private:
  ModelData_Appearance myDefaultAppearance;
  const DS3DXMLSchema_RGBAColor* myInheritedColor;
  ModelData_AppearanceRepository* myRepository;
  const ModelData_Transformation& myPlacement;
};

}  // namespace ferrox::internal
