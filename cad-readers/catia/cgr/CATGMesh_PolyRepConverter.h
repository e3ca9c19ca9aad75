#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <NCollection_StdAllocator.hxx>
#include <boost/intrusive_ptr.hpp>

#include "cgr/CATCGRSchema_Entities.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_Point.h"
#include "kit/ModelData/ModelData_Transformation.h"
#include "kit/X3D/X3DGeometry3D_IndexedFaceSet.h"

namespace ferrox::internal {

// A polygonal representation to triangle meshes in model space: one face
// set per face, holding only the points its triangles use (in order of
// first use), grouped by appearance. Triangles, strips and fans all become
// plain triangles.
class CATGMesh_PolyRepConverter
{
public:
    using FaceSet = boost::intrusive_ptr<ferrox::X3DGeometry3D_IndexedFaceSet>;
    using FaceSets = std::vector<FaceSet, NCollection_StdAllocator<FaceSet>>;
    using Result = std::unordered_map<ferrox::ModelData_Appearance, FaceSets, ferrox::ModelData_AppearanceHash>;
    using Indices = std::vector<std::int32_t>;

    // `appearance` applies to faces without a colour; `noFaceColors` puts
    // every face under the empty appearance.
    CATGMesh_PolyRepConverter(ferrox::ModelData_Appearance appearance, bool noFaceColors)
        : myAppearance(std::move(appearance)), myNoFaceColors(noFaceColors)
    {
    }

    // Empty when the representation has no faces or no vertex buffer. A face
    // that names a position outside the buffer gives no face set; one
    // warning per representation counts them.
    Result Convert(const CATCGRSchema_PolygonalRep& rep, const ferrox::ModelData_Transformation& transformation) const;

    FaceSet ConvertFace(const CATCGRSchema_Face& face, const std::vector<ferrox::ModelData_Point>& points) const;
    static Indices ConvertFaceIndices(const CATCGRSchema_Face& face);
    static std::size_t CalculateIndicesNumber(const CATCGRSchema_Face& face);
    static void ConvertTriangles(const std::vector<CATCGRSchema_IndexList>& lists, Indices& out);
    static void ConvertStrips(const std::vector<CATCGRSchema_IndexList>& lists, Indices& out);
    static void ConvertFans(const std::vector<CATCGRSchema_IndexList>& lists, Indices& out);
    // A colour with a channel that is not finite counts as none.
    ferrox::ModelData_Appearance MakeFaceAppearance(const CATCGRSchema_RGBAColor* color) const;

private:
    ferrox::ModelData_Appearance myAppearance;
    bool myNoFaceColors;
};

// A cylinder representation's first cylinder to one closed mesh: its rim
// points and their copies moved by the axis vector, the two centres, the
// side and both caps. Null without a cylinder or without rim points.
class CATGMesh_Cylinder3DRepConverter
{
public:
    static CATGMesh_PolyRepConverter::FaceSet Convert(const CATCGRSchema_Cylinder3DRep& rep,
                                                      const ferrox::ModelData_Transformation& transformation);
};

} // namespace ferrox::internal
