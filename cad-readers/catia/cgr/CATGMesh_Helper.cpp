/*
 * Reads a bag's placement numbers as one uniformly scaled transformation, and maps a finished mesh
 * through a transformation into a second mesh. Numbers that cannot serve are answered with a
 * warning and the identity, so a caller gets a transformation in those cases too. The two
 * functions share no state.
 */
#include "cgr/CATGMesh_Helper.h"

#include <cmath>

#include "base/CATBase_Warnings.h"
#include "kit/ModelData/ModelData_Point.h"

namespace ferrox::internal {

CATGMesh_Helper::FaceSet CATGMesh_Helper::MakeNewTrasformedIFS(const FaceSet& faceSet,
                                                               const ferrox::ModelData_Transformation& transformation)
{
    if (!faceSet || !faceSet->Coord() || faceSet->Coord()->IsEmpty()) {
        return nullptr;
    }
    FaceSet copy(new ferrox::X3DGeometry3D_IndexedFaceSet());
    copy->SetCoordIndex(faceSet->CoordIndex());
    copy->SetCcw(faceSet->Ccw());
    copy->SetSolid(faceSet->Solid());
    copy->SetConvex(faceSet->Convex());
    copy->SetName(faceSet->Name());
    copy->SetDefName(faceSet->DefName());
    ferrox::X3DBase_MFVec3d::Values values;
    values.reserve(faceSet->Coord()->Size());
    const gp_Trsf& trsf = transformation.Trsf();
    // The points keep their order, because the index array taken over above addresses them by
    // position.
    for (const gp_XYZ& point : faceSet->Coord()->Get()) {
        gp_XYZ moved = point;
        trsf.Transforms(moved);
        values.push_back(moved);
    }
    copy->SetCoord(new ferrox::X3DBase_MFVec3d(std::move(values)));
    return copy;
}

ferrox::ModelData_Transformation CATGMesh_Helper::ExtractConvertedTrasfomation(const CATCGRSchema_BagRep& rep)
{
    if (!rep.transformation) {
        return {};
    }
    const auto& m = *rep.transformation;
    for (const float value : m) {
        if (!std::isfinite(value)) {
            CATBase_Warn("CGR bag: placement is not usable; identity used");
            return {};
        }
    }
    const double a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    const double determinant = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // The comparison is negated so that a NaN would be refused as well.
    if (!(std::fabs(determinant) >= 1e-12) || m[15] == 0.0F) {
        CATBase_Warn("CGR bag: placement is not usable; identity used");
        return {};
    }
    // A uniform scale s of a rotation has columns orthogonal, each of length |s|.
    const double s2 = std::pow(std::fabs(determinant), 2.0 / 3.0);
    bool uniform = true;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k) {
                dot += a[k][i] * a[k][j];
            }
            // Dividing by s2 makes the tolerance relative to the scale. For a scale of 2 the
            // determinant is 8 and s2 is 4: a column times itself gives 4 / 4 = 1, two different
            // columns give 0. A mirror passes, since s2 comes from the absolute determinant.
            uniform = uniform && std::fabs(dot / s2 - (i == j ? 1.0 : 0.0)) <= 1e-6;
        }
    }
    if (!uniform) {
        CATBase_Warn("CGR bag: shear or non-uniform scale dropped from its placement");
    }
    gp_Trsf trsf;
    trsf.SetValues(a[0][0], a[0][1], a[0][2], m[3], a[1][0], a[1][1], a[1][2], m[7], a[2][0], a[2][1], a[2][2],
                   m[11]);
    // SetValues has to come first, as it derives the scale multiplied here. A part of scale 3 with
    // m[15] = 2 ends at 6; the translation is not multiplied.
    trsf.SetScaleFactor(trsf.ScaleFactor() * m[15]);
    return ferrox::ModelData_Transformation(trsf);
}

} // namespace ferrox::internal
