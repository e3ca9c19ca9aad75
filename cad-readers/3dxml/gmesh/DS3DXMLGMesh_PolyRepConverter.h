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
#include "cgr/CATCGRSchema_Entities.h"
#include "schema/DS3DXMLSchema_RGBAColor.h"

namespace ferrox::internal {

// Turns the faces of every set of faces of one polygonal representation (an
// extended set made only of faces, or a faces set) into face sets, one per
// face, placed by the bags above it and grouped by appearance. Each face set holds the
// distinct vertices its face uses, in order of first use, each placed once.
//
// A face's appearance: none when the colour inherited from the instances
// above is complete (the instance carries it); else the face's own colour,
// with the inherited alpha when that one is set; else the representation's
// colour, or none.
//
// Triangles that name a vertex outside the vertex buffer, or a position that
// is not finite, are left out before the face-local renumbering, so nothing
// is read out of bounds; Convert reports whether it left any out, and a face
// that keeps none of its triangles is counted as a face left out
// (Base_LeftOut). A face's
// triangle lists, strips and fans expand to triangles as the CATIA V5
// conversion expands them (CATGMesh_PolyRepConverter).
class DS3DXMLGMesh_PolyRepConverter {
public:
  using FaceSet = boost::intrusive_ptr<X3DGeometry3D_IndexedFaceSet>;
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

  Result Convert(const CATCGRSchema_PolygonalRep& rep, bool* leftOut = nullptr) const;
  FaceSet ConvertFace(const CATCGRSchema_Face& face, const std::vector<ModelData_Point>& positions,
                      const std::vector<bool>& usable, bool* leftOut = nullptr) const;
  ModelData_Appearance MakeFaceAppearance(const CATCGRSchema_RGBAColor* faceColor) const;

private:
  ModelData_Appearance myDefaultAppearance;
  const DS3DXMLSchema_RGBAColor* myInheritedColor;
  ModelData_AppearanceRepository* myRepository;
  const ModelData_Transformation& myPlacement;
};

}  // namespace ferrox::internal
